#pragma once
// A table of embedded files built the way the build tool builds it (brotli),
// for tests of the scheme's answers. One table is current at a time.
#include <brotli/encode.h>

#include <map>
#include <string>
#include <vector>

#include "shell/core/context.h"

namespace zorvi::testing {

// A small table built the way the build tool builds it.
class AssetTable {
 public:
  explicit AssetTable(std::map<std::string, std::string> files) {
    for (auto& [path, text] : files) {
      std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
      auto& buf = compressed_.emplace_back(size);
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                            reinterpret_cast<const std::uint8_t*>(text.data()), &size, buf.data());
      buf.resize(size);
      paths_.push_back(path);
    }
    for (std::size_t i = 0; i < paths_.size(); ++i)
      entries_.push_back({paths_[i], compressed_[i], files[paths_[i]].size()});
    current() = this;
    assets.find = [](std::string_view p) -> const shell::EmbeddedAsset* {
      for (auto& e : current()->entries_)
        if (e.path == p) return &e;
      return nullptr;
    };
    assets.all = entries_;
  }
  shell::EmbeddedAssets assets;

 private:
  static AssetTable*& current() {
    static AssetTable* t = nullptr;
    return t;
  }
  std::vector<std::string> paths_;
  std::vector<std::vector<std::uint8_t>> compressed_;
  std::vector<shell::EmbeddedAsset> entries_;
};

}  // namespace zorvi::testing
