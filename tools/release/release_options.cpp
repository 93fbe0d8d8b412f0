/*
 * Turns name/value argument pairs into ReleaseOptions in two passes: the loop collects values in a
 * map, then required names are checked before the fields are filled. The first problem found ends
 * parsing with an error.
 */
#include "release_options.h"

#include <map>

namespace corvane::release {

Result<ReleaseOptions> parse_options(const std::vector<std::string>& arguments) {
  std::map<std::string, std::string> values;
  static const char* const kKnown[] = {"--bundle", "--version", "--secret-key",   "--base-url",
                                       "--out",    "--notes",   "--password-file"};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    bool known = false;
    for (const char* option : kKnown) known = known || name == option;
    if (!known) return make_error("unknown argument: " + name);
    if (i + 1 == arguments.size()) return make_error(name + " needs a value");
    // The next argument is taken as the value even if it looks like an option, so "--notes --out"
    // sets the notes to "--out". emplace refuses a repeated name.
    if (!values.emplace(name, arguments[++i]).second) return make_error(name + " given twice");
  }
  // Checks presence only; an empty value passes.
  for (const char* required : {"--bundle", "--version", "--secret-key", "--base-url", "--out"}) {
    if (!values.count(required)) return make_error(std::string(required) + " is required");
  }
  ReleaseOptions options;
  options.bundle = values["--bundle"];
  options.version = values["--version"];
  options.secret_key = values["--secret-key"];
  options.base_url = values["--base-url"];
  options.out = values["--out"];
  options.notes = values["--notes"];
  // Tested first because operator[] would insert an empty string.
  if (values.count("--password-file")) options.password_file = values["--password-file"];
  return options;
}

}  // namespace corvane::release
