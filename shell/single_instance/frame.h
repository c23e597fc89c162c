#pragma once
// The hand-over frame a second launch sends to the running instance over the
// hand-over socket:
//
//   tag     4 bytes, little-endian: 1542
//   length  4 bytes, little-endian: the byte length of the data
//   data    UTF-8: working directory, "|", the arguments (program path first)
//           joined by "|" with no escaping, then one NUL byte
//
// The running instance answers with the single byte 1 once it has handled the
// frame (or ignored it, for another tag).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::single_instance {

inline constexpr std::uint32_t kFrameTag = 1542;
inline constexpr std::size_t kHeaderSize = 8;
// Largest data a frame may carry (header not counted).
inline constexpr std::size_t kMaxData = std::size_t{64} * 1024;
inline constexpr unsigned char kAnswer = 1;

// The whole frame for `cwd` and `args`; nullopt when its data would exceed
// kMaxData.
std::optional<std::string> encode_frame(std::string_view cwd, const std::vector<std::string>& args);

struct Decoded {
  enum class Kind {
    NeedMore,  // the frame is not complete yet
    OtherTag,  // not ours: answer 1, ignore it
    TooLarge,  // refused: no answer, the connection is dropped
    Handover,  // cwd and args are set
  };
  Kind kind = Kind::NeedMore;
  std::string cwd;
  std::vector<std::string> args;
};

// Decodes what has been read from a connection so far. The data is read up to
// its first NUL (all of it when there is none) as UTF-8, each invalid byte
// replaced by U+FFFD, and split at every "|": the first field is the working
// directory, the rest are the arguments.
Decoded decode_frame(std::string_view received);

// The working directory to send: "" when it cannot be read or is not UTF-8.
std::string current_dir_for_frame();

}  // namespace shell::single_instance
