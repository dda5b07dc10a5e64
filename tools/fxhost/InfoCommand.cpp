/*
 * Prints what a plugin library says about itself: its identity, how many inputs it takes, and a
 * table of its parameters. The path comes from the shared command-line parser, the library is
 * loaded and initialised, and the record, capabilities and parameters are then read from it in
 * turn. Failures up to the plugin record go to stderr and return 2; after that the command returns
 * 0.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/fxhost/CommandLine.h"
#include "tools/fxhost/Commands.h"
#include "tools/hostlib/PluginLibrary.h"

namespace fxhost {

namespace {

const char* PluginTypeName(FFUInt32 type) {
  switch (type) {
    case FF_EFFECT: return "effect";
    case FF_SOURCE: return "source";
    case FF_MIXER: return "mixer";
    default: return "unknown";
  }
}

}  // namespace

int RunInfo(int argc, char** argv) {
  std::string path, error;
  // The option table is empty, so any word of two or more characters that starts with '-' is
  // refused as unknown.
  if (!ParseCommandLine(argc, argv, {}, &path, &error)) {
    std::fprintf(stderr, "fxhost info: %s\n", error.c_str());
    return 2;
  }
  PluginLibrary plugin;
  if (!plugin.Load(path, &error)) {
    std::fprintf(stderr, "fxhost info: %s\n", error.c_str());
    return 2;
  }
  const PluginInfoStruct* info = plugin.Initialise();
  if (!info) {
    std::fprintf(stderr, "fxhost info: '%s' answers no plugin record\n", path.c_str());
    return 2;
  }
  // May be null; the version is then printed as 0.0.
  const PluginExtendedInfoStruct* ext = plugin.ExtendedInfo();
  std::printf("%s  \"%s\"  %s  FFGL API %u.%u  version %u.%u\n", PluginId(*info).c_str(),
              PluginName(*info).c_str(), PluginTypeName(info->PluginType),
              info->APIMajorVersion, info->APIMinorVersion,
              ext ? ext->PluginMajorVersion : 0u, ext ? ext->PluginMinorVersion : 0u);
  const FFUInt32 minIn = plugin.Call(FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES).UIntValue;
  const FFUInt32 maxIn = plugin.Call(FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES).UIntValue;
  std::printf("inputs %u..%u\n", minIn, maxIn);
  const auto rows = plugin.ReadParameters();
  std::printf("%zu parameters\n", rows.size());
  // The group column is as wide as the plugin's longest group; "-" is none.
  int groupWidth = 5;
  for (const ParamRow& row : rows)
    groupWidth = std::max(groupWidth, static_cast<int>(row.group.size()));
  std::printf("%3s  %-14s %-14s %-*s  %-8s %8s  %s\n", "#", "name", "shown as", groupWidth, "group",
              "type", "default", "range / options");
  for (const ParamRow& row : rows) {
    std::string range;
    if (row.type == FF_TYPE_OPTION) {
      for (size_t i = 0; i < row.labels.size(); ++i) {
        // The default is stored as an element number, so it is compared with the position, and its
        // label gets a '*': with default 1 the column reads "A | *B | C".
        if (i) range += " | ";
        range += (static_cast<float>(i) == row.defaultValue ? "*" : "") + row.labels[i];
      }
    } else {
      char text[64];
      std::snprintf(text, sizeof text, "%g .. %g", static_cast<double>(row.min),
                    static_cast<double>(row.max));
      range = text;
    }
    std::printf("%3u  %-14s %-14s %-*s  %-8s %8g  %s\n", row.index, row.name.c_str(),
                row.displayName.c_str(), groupWidth, row.group.empty() ? "-" : row.group.c_str(),
                ParamTypeName(row.type), static_cast<double>(row.defaultValue), range.c_str());
  }
  // Comes after the last query, since it ends what Initialise began.
  plugin.Call(FF_DEINITIALISE, 0u);
  return 0;
}

}  // namespace fxhost
