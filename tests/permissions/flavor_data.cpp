/*
 * Supplies tests with the declared permission data of each flavour, read from that flavour's
 * embedded files. Each accessor parses on its first call and keeps the result in a function-local
 * static, so later calls return a reference to the same data.
 */
#include "flavor_data.h"

#include <cstdlib>

namespace corvane::config {
std::span<const EmbeddedFile> standin_embedded_files();
std::span<const EmbeddedFile> release_embedded_files();
}  // namespace corvane::config

namespace corvane::permissions {
namespace {

DeclaredCapabilityData declared_data(std::span<const config::EmbeddedFile> files) {
  auto config = config::read_app_config(files);
  if (!config) std::abort();  // the build has read the same files without fault
  return config->capabilities;
}

}  // namespace

const DeclaredCapabilityData& standin_declared_data() {
  static const DeclaredCapabilityData data = declared_data(config::standin_embedded_files());
  return data;
}

const DeclaredCapabilityData& release_declared_data() {
  static const DeclaredCapabilityData data = declared_data(config::release_embedded_files());
  return data;
}

}  // namespace corvane::permissions
