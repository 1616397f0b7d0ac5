// What a device answers where something is asked of it through the seam
// (a tune, a light, a wheel setting, an effect, a part opened): done, or
// the errno of the refusal with its reason in words. Nothing the seam does
// throws.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

namespace dinput {

struct TResult {
  int Error = 0;       // 0 when done; otherwise an errno (EINVAL, EACCES, ENODEV, EOPNOTSUPP ...)
  std::string Reason;  // why not, in words; "" when done
  bool Done() const { return Error == 0; }
};

inline TResult Done() { return {}; }
// A refusal is never done: an errno the system did not set is EIO.
inline TResult Refused(int error, std::string reason) {
  return {error ? error : EIO, std::move(reason)};
}
// An errno the system said, with its own words for it ("Permission denied").
TResult SystemRefused(int error);
// Done for 0, otherwise the errno with the system's words.
inline TResult ResultOf(int error) { return error ? SystemRefused(error) : Done(); }

}  // namespace dinput
