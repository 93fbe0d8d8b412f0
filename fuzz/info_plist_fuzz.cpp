// Info.plist, the XML a bundle (and so an update package) carries. Properties: what the
// reader accepts, libxml2 reads as well, with the same string values in the top
// dictionary; its integers and booleans have their form; an executable name holds no
// control character.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <map>
#include <memory>
#include <regex>

#include "corvane/bundle/info_plist.h"
#include "fuzz_check.h"

using namespace corvane;

namespace {

using Strings = std::map<std::string, std::string, std::less<>>;

// libxml2's messages would drown the fuzzer's.
void ignore_message(void*, const char*, ...) {}

const xmlNode* next_element(const xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

bool named(const xmlNode* node, const char* name) {
  return node != nullptr && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string content(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string out = text == nullptr ? "" : reinterpret_cast<const char*>(text);
  xmlFree(text);
  return out;
}

// Integers and booleans anywhere below `node` that have not their form.
std::string malformed_value(const xmlNode* node) {
  // As a property list's reader takes one: white space around an optional sign and decimal
  // digits, or hexadecimal ones after "0x".
  static const std::regex kInteger("[ \t\r\n]*[+-]?([0-9]+|0[xX][0-9a-fA-F]+)[ \t\r\n]*");
  for (const xmlNode* child = next_element(node); child; child = next_element(child->next)) {
    if (named(child, "integer") && !std::regex_match(content(child), kInteger)) {
      return "<integer>" + content(child) + "</integer>";
    }
    if ((named(child, "true") || named(child, "false")) && child->children != nullptr) {
      return "a boolean with content";
    }
    if (std::string inner = malformed_value(child->children); !inner.empty()) return inner;
  }
  return {};
}

// libxml2's reading of the top dictionary's string values; nullopt when it refuses the
// document or finds no <plist><dict>.
std::optional<Strings> libxml2_strings(std::string_view xml, std::string& malformed) {
  const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      &xmlFreeDoc);
  if (!doc) return std::nullopt;
  const xmlNode* plist = xmlDocGetRootElement(doc.get());
  if (!named(plist, "plist")) return std::nullopt;
  const xmlNode* dict = next_element(plist->children);
  if (!named(dict, "dict")) return std::nullopt;
  malformed = malformed_value(dict->children);
  Strings strings;
  for (const xmlNode* key = next_element(dict->children); key;) {
    const xmlNode* value = next_element(key->next);
    if (value == nullptr) break;
    if (named(key, "key") && named(value, "string")) strings[content(key)] = content(value);
    key = next_element(value->next);
  }
  return strings;
}

std::string described(const Strings& strings) {
  std::string out;
  for (const auto& [key, value] : strings) {
    out += "[" + fuzz::escaped(key) + "=" + fuzz::escaped(value) + "]";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    xmlSetGenericErrorFunc(nullptr, ignore_message);
    return true;
  }();
  (void)quiet;
  const std::string_view xml = fuzz::as_text(data, size);
  auto plist = bundle::parse_info_plist(xml);
  if (!plist) return 0;
  const std::string input = fuzz::escaped(xml);

  std::string malformed;
  const std::optional<Strings> other = libxml2_strings(xml, malformed);
  fuzz::check(other.has_value(), "info_plist.libxml2_reads", input);
  if (other) {
    fuzz::check(*other == plist->strings, "info_plist.libxml2_agrees",
                input + ": " + described(plist->strings) + " / libxml2 " + described(*other));
    fuzz::check(malformed.empty(), "info_plist.values_well_formed", input + ": " + malformed);
  }
  if (auto name = bundle::executable_name(*plist)) {
    const bool plain = std::none_of(name->begin(), name->end(),
                                    [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    fuzz::check(plain, "info_plist.executable_plain", input);
  }
  return 0;
}
