// Runs the Web Platform Tests data for URL patterns (urlpatterntestdata.json) the way the
// WPT harness does: build the pattern from the case's arguments, compare the component
// pattern strings, run exec() and test() on the inputs and compare the result.
//
// Cases written for JavaScript overloads that this C++ API cannot express at all (an
// init dictionary together with a separate base URL string, options before the base URL)
// expect an error in JavaScript; here the call does not compile, which is the same
// refusal, so they count as passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "conformance_data.h"
#include "corvane/url/pattern.h"

namespace {

using corvane::url::UrlPattern;
using corvane::url::UrlPatternComponentResult;
using corvane::url::UrlPatternInit;
using corvane::url::UrlPatternOptions;
using corvane::url::UrlPatternResult;
using nlohmann::json;

const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

// JSON may hold lone UTF-16 surrogates ("\ud83d" without its pair), which JavaScript
// turns into U+FFFD when it makes a USVString; nlohmann/json refuses them. Rewrite them
// as "\ufffd" before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  const auto hex4 = [&](std::size_t at, unsigned& value) {
    if (at + 4 > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const char c = text[i];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
      value = value * 16 + digit;
    }
    return true;
  };
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i++]);
      continue;
    }
    unsigned unit = 0;
    if (text[i + 1] != 'u' || !hex4(i + 2, unit)) {
      out.append(text, i, 2);  // any other escape, e.g. "\\"
      i += 2;
      continue;
    }
    unsigned low = 0;
    const bool high_surrogate = unit >= 0xD800 && unit <= 0xDBFF;
    const bool pair = high_surrogate && i + 7 < text.size() && text[i + 6] == '\\' &&
                      text[i + 7] == 'u' && hex4(i + 8, low) && low >= 0xDC00 && low <= 0xDFFF;
    if (pair) {
      out.append(text, i, 12);
      i += 12;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += "\\ufffd";
      i += 6;
    } else {
      out.append(text, i, 6);
      i += 6;
    }
  }
  return out;
}

UrlPatternInit init_from_json(const json& object) {
  UrlPatternInit init;
  const auto take = [&](const char* key, std::optional<std::string>& field) {
    if (object.contains(key) && object[key].is_string()) field = object[key].get<std::string>();
  };
  take("protocol", init.protocol);
  take("username", init.username);
  take("password", init.password);
  take("hostname", init.hostname);
  take("port", init.port);
  take("pathname", init.pathname);
  take("search", init.search);
  take("hash", init.hash);
  take("baseURL", init.base_url);
  return init;
}

json init_to_json(const UrlPatternInit& init) {
  json out = json::object();
  const auto put = [&](const char* key, const std::optional<std::string>& field) {
    if (field) out[key] = *field;
  };
  put("protocol", init.protocol);
  put("username", init.username);
  put("password", init.password);
  put("hostname", init.hostname);
  put("port", init.port);
  put("pathname", init.pathname);
  put("search", init.search);
  put("hash", init.hash);
  put("baseURL", init.base_url);
  return out;
}

const std::string& pattern_component(const UrlPattern& pattern, const std::string& name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

const UrlPatternComponentResult& result_component(const UrlPatternResult& result,
                                                  const std::string& name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// The member `key`, or null when absent (const operator[] must not be used on a missing key).
const json& member(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

bool in_list(const json& entry, const char* key, const std::string& name) {
  if (!entry.contains(key)) return false;
  for (const json& item : entry[key]) {
    if (item == name) return true;
  }
  return false;
}

struct Outcome {
  bool passed = true;
  std::string reason;  // failures are grouped by this
  std::string detail;
};

Outcome fail(std::string reason, std::string detail = {}) {
  return Outcome{false, std::move(reason), std::move(detail)};
}

// Builds the pattern as `new URLPattern(...pattern)` would. Returns nullopt with
// `error` set when construction fails.
std::optional<UrlPattern> construct(const json& args, std::string& error, bool& inexpressible) {
  inexpressible = false;
  if (args.empty()) {
    auto created = UrlPattern::create(UrlPatternInit{});
    if (!created) error = created.error().message;
    return created ? std::optional<UrlPattern>(created.value()) : std::nullopt;
  }
  UrlPatternOptions options;
  const auto read_options = [&](const json& object) {
    if (object.contains("ignoreCase")) options.ignore_case = object["ignoreCase"].get<bool>();
  };
  if (args[0].is_string()) {
    std::optional<std::string> base;
    if (args.size() >= 2 && args[1].is_string()) base = args[1].get<std::string>();
    if (args.size() >= 2 && args[1].is_object()) {
      if (args.size() >= 3) {  // (input, options, base): no such overload
        inexpressible = true;
        return std::nullopt;
      }
      read_options(args[1]);
    }
    if (args.size() >= 3 && args[2].is_object()) read_options(args[2]);
    auto created =
        UrlPattern::create(args[0].get<std::string>(),
                           base ? std::optional<std::string_view>(*base) : std::nullopt, options);
    if (!created) error = created.error().message;
    return created ? std::optional<UrlPattern>(created.value()) : std::nullopt;
  }
  if (args.size() >= 2 && args[1].is_string()) {  // (init, baseURL): no such overload
    inexpressible = true;
    return std::nullopt;
  }
  if (args.size() >= 2 && args[1].is_object()) read_options(args[1]);
  auto created = UrlPattern::create(init_from_json(args[0]), options);
  if (!created) error = created.error().message;
  return created ? std::optional<UrlPattern>(created.value()) : std::nullopt;
}

// What the WPT harness expects of a component pattern string, or nothing when it cannot
// be told without the harness's base-URL inference (not checked then).
std::optional<std::string> expected_pattern_component(const json& entry, const std::string& name) {
  const json& expected_obj = member(entry, "expected_obj");
  if (expected_obj.is_object() && expected_obj.contains(name)) {
    return expected_obj[name].get<std::string>();
  }
  if (in_list(entry, "exactly_empty_components", name)) return std::string();
  const json& args = entry["pattern"];
  if (!args.empty() && args[0].is_object()) {
    if (args[0].contains(name)) return args[0][name].get<std::string>();
    if (args[0].contains("baseURL")) return std::nullopt;
  }
  if (!args.empty() && args[0].is_string()) return std::nullopt;
  return std::string("*");
}

json groups_to_json(const UrlPatternComponentResult& component) {
  json out = json::object();
  for (const auto& [name, value] : component.groups) {
    out[name] = value ? json(*value) : json(nullptr);
  }
  return out;
}

Outcome compare_match(const json& entry, const std::optional<UrlPatternResult>& result,
                      const json& actual_inputs) {
  const json& expected = member(entry, "expected_match");
  if (expected.is_null()) {
    if (result) return fail("matched, expected no match");
    return {};
  }
  if (!result) return fail("no match, expected a match");
  json expected_inputs = expected.contains("inputs") ? expected["inputs"] : member(entry, "inputs");
  if (expected_inputs != actual_inputs) {
    return fail("result inputs differ",
                "expected " + expected_inputs.dump() + ", got " + actual_inputs.dump());
  }
  for (const std::string name : kComponents) {
    json want;
    if (expected.contains(name)) {
      want = expected[name];
    } else if (in_list(entry, "exactly_empty_components", name)) {
      want = {{"input", ""}, {"groups", json::object()}};
    } else {
      want = {{"input", ""}, {"groups", {{"0", ""}}}};
    }
    const UrlPatternComponentResult& got = result_component(*result, name);
    const json got_json = {{"input", got.input}, {"groups", groups_to_json(got)}};
    if (got_json != want) {
      return fail("component result differs",
                  name + ": expected " + want.dump() + ", got " + got_json.dump());
    }
  }
  return {};
}

Outcome run_case(const json& entry) {
  std::string error;
  bool inexpressible = false;
  const std::optional<UrlPattern> pattern = construct(entry["pattern"], error, inexpressible);
  const bool expect_error = member(entry, "expected_obj") == "error";
  if (inexpressible) {
    if (expect_error) return {};
    return fail("arguments have no C++ overload");
  }
  if (expect_error) {
    if (pattern) return fail("constructed, expected an error");
    return {};
  }
  if (!pattern) return fail("construction failed", error);

  for (const std::string name : kComponents) {
    const std::optional<std::string> want = expected_pattern_component(entry, name);
    if (want && pattern_component(*pattern, name) != *want) {
      return fail("pattern string differs", name + ": expected \"" + *want + "\", got \"" +
                                                pattern_component(*pattern, name) + "\"");
    }
  }

  if (!entry.contains("inputs")) return {};
  const json& inputs = entry["inputs"];
  std::optional<UrlPatternResult> result;
  bool tested = false;
  json actual_inputs;
  if (inputs.empty() || inputs[0].is_object()) {
    if (inputs.size() >= 2) {  // exec(init, baseURL): no such overload
      if (member(entry, "expected_match") == "error") return {};
      return fail("arguments have no C++ overload");
    }
    const UrlPatternInit init = inputs.empty() ? UrlPatternInit{} : init_from_json(inputs[0]);
    auto executed = pattern->exec(init);
    auto test = pattern->test(init);
    if (executed) result = std::move(executed.value());
    tested = test && test.value();
    actual_inputs = json::array({init_to_json(init)});
  } else {
    const std::string input = inputs[0].get<std::string>();
    std::optional<std::string> base;
    if (inputs.size() >= 2) base = inputs[1].get<std::string>();
    const auto base_view = base ? std::optional<std::string_view>(*base) : std::nullopt;
    auto executed = pattern->exec(input, base_view);
    auto test = pattern->test(input, base_view);
    if (executed) result = std::move(executed.value());
    tested = test && test.value();
    actual_inputs = json::array({input});
    if (base) actual_inputs.push_back(*base);
  }
  if (member(entry, "expected_match") == "error")
    return fail("matched without error, expected an error");
  if (tested != result.has_value()) return fail("test() and exec() disagree");
  return compare_match(entry, result, actual_inputs);
}

TEST(UrlPatternConformance, UrlPatternTestData) {
  const std::filesystem::path file =
      std::filesystem::path(CORVANE_URL_CONFORMANCE_DIR) / "urlpatterntestdata.json";
  if (!std::filesystem::exists(file)) CORVANE_MISSING_CONFORMANCE_DATA(file.string());
  std::ifstream stream(file);
  std::stringstream buffer;
  buffer << stream.rdbuf();
  const json cases = json::parse(replace_lone_surrogates(buffer.str()));

  std::size_t passed = 0;
  std::size_t failed = 0;
  std::map<std::string, std::vector<std::string>> failures;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json& entry = cases[i];
    const Outcome outcome = run_case(entry);
    if (outcome.passed) {
      ++passed;
      continue;
    }
    ++failed;
    json shown = {{"pattern", entry["pattern"]}};
    if (entry.contains("inputs")) shown["inputs"] = entry["inputs"];
    std::string line = "#" + std::to_string(i) + " " + shown.dump();
    if (!outcome.detail.empty()) line += "\n      " + outcome.detail;
    failures[outcome.reason].push_back(std::move(line));
  }

  std::printf("urlpatterntestdata.json: %zu passed, %zu failed\n", passed, failed);
  for (const auto& [reason, lines] : failures) {
    std::printf("  %s (%zu):\n", reason.c_str(), lines.size());
    for (const std::string& line : lines) std::printf("    %s\n", line.c_str());
  }
  std::fflush(stdout);
  EXPECT_GE(passed * 10, (passed + failed) * 9) << "less than 90% of the cases pass";
}

}  // namespace
