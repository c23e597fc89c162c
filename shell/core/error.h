#pragma once
// An error with a chain of causes. At the command bridge only the outermost
// message reaches the page; the log may print the whole chain.
#include <memory>
#include <stdexcept>
#include <string>

namespace shell {

class Error : public std::runtime_error {
 public:
  explicit Error(std::string message) : std::runtime_error(std::move(message)) {}
  Error(std::string message, const Error& cause)
      : std::runtime_error(std::move(message)), cause_(std::make_shared<Error>(cause)) {}
  Error(std::string message, std::string cause)
      : std::runtime_error(std::move(message)), cause_(std::make_shared<Error>(std::move(cause))) {}

  const Error* cause() const { return cause_.get(); }

  // "outer: cause: root cause"
  std::string chain() const {
    std::string out = what();
    for (const Error* c = cause(); c; c = c->cause()) {
      out += ": ";
      out += c->what();
    }
    return out;
  }

 private:
  std::shared_ptr<Error> cause_;
};

}  // namespace shell
