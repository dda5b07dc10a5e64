/*
 * Rewrites OpenGL shaders as Vulkan GLSL, turns compiler statistics into estimated milliseconds
 * per GPU, and compares the results with a stored text table. ToVulkan scans the fragment stage
 * line by line first, because the input locations and sampler bindings it hands out there decide
 * how the vertex stage is written. ParseStats and Interpolate both yield a ProgramStats, which
 * CostOf combines with a draw's counts and a GpuClass; BytesOf supplies the memory part. ReadTable
 * and WriteTable mirror each other, and CompareTables reports differences as text. Nothing is kept
 * between calls except constant statics.
 */
#include "bench/GpuCostModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

namespace bench {

namespace {

// Matrices are matched first, since their last digit is not their component count: mat3 has 9, not
// 3. Otherwise a trailing 2 to 4 is the count, so ivec3 gives 3, while float, int and an empty
// name give 1.
int TypeComponents(const std::string& type) {
  if (type == "mat4") return 16;
  if (type == "mat3") return 9;
  if (type == "mat2") return 4;
  const char last = type.empty() ? '1' : type.back();
  return last >= '2' && last <= '4' ? last - '0' : 1;
}

// Whatever is not an int, uint or bool type falls through to float, which covers vec and mat
// types.
std::string ScalarOf(const std::string& type) {
  if (type.rfind("ivec", 0) == 0 || type == "int") return "int";
  if (type.rfind("uvec", 0) == 0 || type == "uint") return "uint";
  if (type.rfind("bvec", 0) == 0 || type == "bool") return "bool";
  return "float";
}

std::string Literal(double v, const std::string& scalar) {
  char text[64];
  if (scalar == "int") {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
  } else if (scalar == "uint") {
    std::snprintf(text, sizeof text, "%uu", static_cast<unsigned>(v));
  } else if (scalar == "bool") {
    return v != 0.0 ? "true" : "false";
  } else {
    // Nine significant digits are enough to restore any 32-bit float exactly. A whole number
    // prints without a point, which GLSL would read as an int, so 1 becomes 1.0, while 0.5 and
    // 1e+10 stay as they are.
    std::snprintf(text, sizeof text, "%.9g", v);
    std::string s = text;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
  }
  return text;
}

// TYPE(v0, v1...) for element `e` of the uniform's values.
std::string Constructor(const std::string& type, const std::vector<double>& values, size_t e) {
  const int n = TypeComponents(type);
  const std::string scalar = ScalarOf(type);
  std::string out = type + "(";
  for (int c = 0; c < n; ++c) {
    // Values lie flat, one element after another: element 2 of a vec3 array starts at index 6.
    // Components past the end of the list become zero, so a short or empty list still gives a
    // complete constructor.
    const size_t at = e * static_cast<size_t>(n) + static_cast<size_t>(c);
    out += (c ? ", " : "") + Literal(at < values.size() ? values[at] : 0.0, scalar);
  }
  return out + ")";
}

// The pointer refers into the caller's vector and holds only while that vector is unchanged. With
// duplicate names the first wins; an unknown name gives null.
const UniformValue* Find(const std::vector<UniformValue>& values, const std::string& name) {
  for (const UniformValue& u : values)
    if (u.name == name) return &u;
  return nullptr;
}

const char* const kUboMarker = "@FX_UBO_BINDING@";

}  // namespace

namespace {

// Groups: 1 is the type, 2 the name, 3 the whole bracket if there is one, 4 the digits inside it.
// It matches one plain declaration per line; callers copy a line of another form, such as one with
// a precision qualifier, unchanged.
const std::regex& UniformLine() {
  static const std::regex uniform(R"(^\s*uniform\s+(\w+)\s+(\w+)\s*(\[\s*(\d+)\s*\])?\s*;.*$)");
  return uniform;
}

// A uniform made a constant of its value at the draw.
std::string Constant(const std::string& type, const std::string& name, const std::smatch& m,
                     const std::vector<UniformValue>& values) {
  // The match points into the caller's line, so that line must not change until this returns.
  const int count = m[4].matched ? std::stoi(m[4]) : 1;
  const UniformValue* u = Find(values, name);
  // Being static, it lets v refer to a list in either case without a copy. A uniform with no
  // recorded value then becomes all zeros.
  static const std::vector<double> none;
  const std::vector<double>& v = u ? u->values : none;
  // A vec2 k[2] with values 1, 2, 3, 4 becomes const vec2 k[2] = vec2[2](vec2(1.0, 2.0), vec2(3.0,
  // 4.0)).
  if (m[3].matched) {
    std::string list;
    for (int e = 0; e < count; ++e)
      list += (e ? ", " : "") + Constructor(type, v, static_cast<size_t>(e));
    return "const " + type + " " + name + "[" + std::to_string(count) + "] = " + type + "[" +
           std::to_string(count) + "](" + list + ");\n";
  }
  return "const " + type + " " + name + " = " + Constructor(type, v, 0) + ";\n";
}

// The word boundaries keep longer identifiers that merely contain the name intact. The name goes
// into the pattern unescaped, so it must be a plain identifier.
std::string ReplaceWord(std::string text, const std::string& from, const std::string& to) {
  const std::regex word("\\b" + from + "\\b");
  return std::regex_replace(text, word, to);
}

// The program's own vertex stage in Vulkan GLSL: its outputs at the
// locations of the fragment inputs of the same names, samplers at the
// fragment stage's bindings (new ones after them), every other uniform a
// constant. Empty when a fragment input is not one of its outputs.
std::string VertexToVulkan(const std::string& glVertex, const std::vector<UniformValue>& values,
                           const std::map<std::string, int>& inputs,
                           std::map<std::string, int>& samplers) {
  static const std::regex output(R"(^\s*((flat|smooth|noperspective)\s+)?out\s+(\w+)\s+(\w+)\s*;.*$)");
  std::istringstream lines(glVertex);
  std::string line, out;
  std::set<std::string> written;
  // Fragment inputs are numbered from 0, so outputs the fragment stage does not read start after
  // them: with two inputs the first such output gets location 2.
  int spare = static_cast<int>(inputs.size());
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.rfind("#version", 0) == 0) {
      out += "#version 450\n";
    } else if (std::regex_match(line, m, UniformLine())) {
      const std::string type = m[1], name = m[2];
      if (type.rfind("sampler", 0) == 0) {
        if (!samplers.count(name)) {
          // The size is read before the subscript inserts the name, so the new sampler gets the
          // next free number and not one beyond it.
          const int next = static_cast<int>(samplers.size());
          samplers[name] = next;
        }
        out += "layout(set = 0, binding = " + std::to_string(samplers[name]) + ") uniform " +
               type + " " + name + ";\n";
      } else {
        out += Constant(type, name, m, values);
      }
    } else if (std::regex_match(line, m, output)) {
      const std::string name = m[4];
      const auto it = inputs.find(name);
      const int location = it != inputs.end() ? it->second : spare++;
      written.insert(name);
      // Group 1 holds the interpolation qualifier with its trailing space, or nothing, so it can
      // be put straight before the keyword.
      out += "layout(location = " + std::to_string(location) + ") " + m[1].str() + "out " +
             m[3].str() + " " + name + ";\n";
    } else {
      out += line + "\n";
    }
  }
  for (const auto& [name, location] : inputs)
    if (!written.count(name)) return "";
  // Vulkan GLSL has its own names for these two built-ins and does not accept the OpenGL ones.
  return ReplaceWord(ReplaceWord(out, "gl_InstanceID", "gl_InstanceIndex"), "gl_VertexID",
                     "gl_VertexIndex");
}

}  // namespace

// Uniforms named in live stay variable in one FxLive block; samplers get bindings and the rest
// become constants. Loops are unrolled before the scan, so the scan sees the final text.
VulkanProgram ToVulkan(const std::string& glFragmentText, const std::vector<UniformValue>& values,
                       const std::set<std::string>& live, const std::vector<long>& turns,
                       const std::string& glVertex) {
  const std::regex& uniform = UniformLine();
  static const std::regex input(R"(^\s*((flat|smooth|noperspective)\s+)?in\s+(\w+)\s+(\w+)\s*;.*$)");
  VulkanProgram out;
  const std::string glFragment = UnrollLoops(glFragmentText, turns);
  std::map<std::string, int> samplerBindings, inputLocations;
  std::istringstream lines(glFragment);
  std::string line, liveMembers, vertexOuts, vertexBody;
  // Offset of the first live uniform. Text is only appended until the scan ends, so the offset
  // stays valid, and a block put there precedes whatever followed that declaration.
  size_t blockAt = std::string::npos;
  int inputs = 0;
  bool first = true;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (first && line.rfind("#version", 0) == 0) {
      // The extension line must come directly after the version, before any ordinary declaration.
      out.fragment += "#version 450\n#extension GL_EXT_control_flow_attributes : require\n";
      first = false;
      continue;
    }
    first = false;
    if (std::regex_match(line, m, uniform)) {
      const std::string type = m[1], name = m[2];
      if (type.rfind("sampler", 0) == 0) {
        samplerBindings[name] = out.samplers;
        out.fragment += "layout(set = 0, binding = " + std::to_string(out.samplers++) +
                        ") uniform " + type + " " + name + ";\n";
      } else if (live.count(name)) {
        if (blockAt == std::string::npos) blockAt = out.fragment.size();
        // Members are only collected here, because the block's binding comes after the samplers
        // and their number is known only when the scan ends.
        liveMembers += "  " + type + " " + name + (m[3].matched ? m[3].str() : "") + ";\n";
      } else {
        out.fragment += Constant(type, name, m, values);
      }
      continue;
    }
    if (std::regex_match(line, m, input)) {
      const std::string qualifier = m[1], type = m[3], name = m[4];
      // The number is shared by both stages: the fragment input, the generated vertex output and,
      // through this map, the program's own vertex stage must agree on it.
      inputLocations[name] = inputs;
      const std::string location = "layout(location = " + std::to_string(inputs) + ") ";
      out.fragment += location + qualifier + "in " + type + " " + name + ";\n";
      vertexOuts += location + qualifier + "out " + type + " " + name + ";\n";
      // Distinct and unknown to the compiler, so no input is folded or merged.
      const std::string scale = std::to_string(inputs + 1) + ".0";
      // As the second input, vec2 uv becomes uv = vec2(p * 2.0). As the third, an ivec2 becomes
      // ivec2(ivec4(gl_VertexIndex + 2)). The constructor trims the four components to the input's
      // type.
      vertexBody += "  " + name + " = " + type +
                    (ScalarOf(type) == "float" ? "(p * " + scale + ")"
                                               : "(ivec4(gl_VertexIndex + " +
                                                     std::to_string(inputs) + "))") +
                    ";\n";
      ++inputs;
      continue;
    }
    out.fragment += line + "\n";
  }
  if (blockAt != std::string::npos) {
    out.ubo = true;
    out.fragment.insert(blockAt, std::string("layout(set = 0, binding = ") + kUboMarker +
                                     ") uniform FxLive {\n" + liveMembers + "};\n");
    // With two samplers at bindings 0 and 1, the marker becomes 2.
    out.fragment.replace(out.fragment.find(kUboMarker), std::string(kUboMarker).size(),
                         std::to_string(out.samplers));
  }
  // Kept because out.samplers may grow below, while the block's text still carries this number.
  const int fragmentSamplers = out.samplers;
  out.vertex = glVertex.empty() ? ""
                                : VertexToVulkan(glVertex, values, inputLocations, samplerBindings);
  if (!out.vertex.empty()) {
    out.samplers = static_cast<int>(samplerBindings.size());
    // With two fragment samplers the block sits at binding 2, which is also what the vertex
    // stage's first new sampler receives. One new sampler therefore moves the block to 3. The
    // search text includes the block's name, so it cannot hit a sampler's line.
    if (out.ubo && out.samplers != fragmentSamplers) {
      // The block's binding follows every sampler's.
      const std::string old = "binding = " + std::to_string(fragmentSamplers) + ") uniform FxLive";
      out.fragment.replace(out.fragment.find(old), old.size(),
                           "binding = " + std::to_string(out.samplers) + ") uniform FxLive");
    }
    return out;
  }
  // Reached when no vertex text was given or it lacks a needed output. Vertices 0, 1 and 2 land at
  // x, y of (-1, -1), (1, -1) and (-1, 1), with w staying 1.
  out.vertex = "#version 450\n" + vertexOuts +
               "void main() {\n"
               "  vec4 p = vec4(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1), 0.0, 1.0);\n" +
               vertexBody + "  gl_Position = p * 2.0 - 1.0;\n}\n";
  return out;
}

// Reads key=value words separated by spaces, in any order. Words without an equals sign and
// unknown keys are skipped, and a value that is not a number counts as 0. The two spill keys add
// up, so 3 and 2 give 5; for the others a repeated key overwrites.
ProgramStats ParseStats(const std::string& line) {
  ProgramStats s;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = word.substr(0, eq);
    const int v = std::atoi(word.c_str() + eq + 1);
    if (key == "Instructions") s.instructions = v;
    else if (key == "valu") s.valu = v;
    else if (key == "salu") s.salu = v;
    else if (key == "vmem") s.vmem = v;
    else if (key == "branch") s.branches = v;
    else if (key == "VGPRs") s.vgprs = v;
    else if (key == "SGPRs") s.sgprs = v;
    else if (key == "Spilled_VGPRs" || key == "Spilled_SGPRs") s.spills += v;
    else if (key == "Subgroups_per_SIMD") s.wavesPerSimd = v;
    else if (key == "Code_size") s.codeBytes = v;
    else if (key == "loops") s.loops = v;
    else if (key == "vs_valu") s.vertexValu = v;
  }
  return s;
}

ProgramStats Interpolate(const ProgramStats& base, const std::vector<TurnStep>& steps) {
  ProgramStats out = base;
  auto add = [](int& to, int from, int up, double fraction) {
    to += static_cast<int>(std::lround(fraction * (up - from)));
  };
  for (const TurnStep& s : steps) {
    add(out.instructions, base.instructions, s.up.instructions, s.fraction);
    add(out.valu, base.valu, s.up.valu, s.fraction);
    add(out.salu, base.salu, s.up.salu, s.fraction);
    add(out.vmem, base.vmem, s.up.vmem, s.fraction);
    add(out.branches, base.branches, s.up.branches, s.fraction);
    add(out.codeBytes, base.codeBytes, s.up.codeBytes, s.fraction);
    // Registers, spills and loops are not scaled by the fraction: the largest value counts, and
    // for waves per SIMD the smallest. The vertex count stays that of base.
    out.vgprs = std::max(out.vgprs, s.up.vgprs);
    out.sgprs = std::max(out.sgprs, s.up.sgprs);
    out.spills = std::max(out.spills, s.up.spills);
    out.loops = std::max(out.loops, s.up.loops);
    out.wavesPerSimd = std::min(out.wavesPerSimd, s.up.wavesPerSimd);
  }
  return out;
}

const std::vector<GpuClass>& GpuClasses() {
  static const std::vector<GpuClass> classes = {
      {"680M", "navi21", 12, 2.2, 102.0},
      {"RX6700XT", "navi21", 40, 2.58, 384.0},
      {"RX580", "polaris10", 36, 1.34, 256.0},
  };
  return classes;
}

// Each family appears once, in the order of the class list: two classes share navi21, so the
// result is navi21, polaris10.
std::vector<std::string> Families() {
  std::vector<std::string> out;
  for (const GpuClass& g : GpuClasses())
    if (std::find(out.begin(), out.end(), g.family) == out.end()) out.push_back(g.family);
  return out;
}

// The three parts are taken to overlap, so the slowest sets the time: 2, 3 and 1 ms give 3, not 6.
double DrawCost::Ms() const { return std::max({aluMs, textureMs, memoryMs}); }

DrawCost CostOf(const DrawRecord& draw, const ProgramStats& stats, const GpuClass& gpu) {
  const double fragments = static_cast<double>(draw.fragments);
  // Clocks of all units together in one millisecond: 12 units at 2.2 GHz give 26.4 million.
  const double clocksPerMs = gpu.ghz * 1e6 * gpu.computeUnits;
  DrawCost c;
  // One unit is taken to run an instruction for 64 fragments or vertices per clock. At 26.4
  // million clocks per ms, 2,073,600 fragments with 100 instructions each take 3.24 million
  // clocks, about 0.12 ms.
  c.aluMs = (fragments * stats.valu + static_cast<double>(draw.vertices) * stats.vertexValu) /
            64.0 / clocksPerMs;
  c.textureMs = fragments * stats.vmem / (4.0 * clocksPerMs);
  // Gigabytes per second times 1e6 is bytes per millisecond.
  c.memoryMs = BytesOf(draw, stats) / (gpu.gbPerSecond * 1e6);
  return c;
}

double BytesOf(const DrawRecord& draw, const ProgramStats& stats) {
  const double fragments = static_cast<double>(draw.fragments);
  // The floor of one pixel prevents a division by zero for an empty target, and the cast makes the
  // product a double before it could overflow an int.
  const double targetPixels =
      std::max(1.0, static_cast<double>(draw.targetWidth) * draw.targetHeight);
  // Overdraw can push fragments above the pixel count, but a texture's share stops at the whole.
  // Half a target covered charges half of each texture.
  const double covered = std::min(1.0, fragments / targetPixels);
  double whole = 0;
  for (const SampledTexture& t : draw.textures)
    whole += covered * t.width * t.height * BytesPerTexel(t.internalFormat);
  const double fetched = fragments * stats.vmem * kBytesPerFetch;
  // Target writes are charged for each fragment, overdraw included. Texture reads take the smaller
  // estimate: the covered share of the textures, or the bytes of the fetches, which is lower when
  // few fragments sample a large texture.
  return fragments * BytesPerTexel(draw.targetFormat) + std::min(whole, fetched);
}

double ClearBytes(const ClearRecord& clear) {
  return static_cast<double>(clear.width) * clear.height * BytesPerTexel(clear.format);
}

double ClearMs(const ClearRecord& clear, const GpuClass& gpu) {
  return ClearBytes(clear) / (gpu.gbPerSecond * 1e6);
}

// Four bytes per texel, counted twice: 100 by 100 gives 80,000. Starting with 2.0 keeps the whole
// product in double.
double UploadBytes(int width, int height) { return 2.0 * width * height * 4; }

double UploadMs(int width, int height, const GpuClass& gpu) {
  return UploadBytes(width, height) / (gpu.gbPerSecond * 1e6);
}

std::vector<TableRow> ReadTable(const std::string& text) {
  std::vector<TableRow> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string c, size, family, pass;
    TableRow r;
    // All nine fields must parse or the line is dropped without a message. The first four are
    // split at whitespace, so none of them may contain a space.
    if (in >> c >> size >> family >> pass >> r.instructions >> r.vgprs >> r.spills >>
        r.kilobytes >> r.microseconds) {
      r.key = c + " " + size + " " + family + " " + pass;
      rows.push_back(r);
    }
  }
  return rows;
}

// The key already holds four words, so each row has the nine fields ReadTable expects, and the
// header lines start with the mark it skips.
std::string WriteTable(const std::vector<TableRow>& rows) {
  std::string out =
      "# bench/gpu-cost --check compares against this; tools/update-gpu-cost.sh rewrites it.\n"
      "# case size family pass instructions vgprs spills kilobytes microseconds\n";
  for (const TableRow& r : rows)
    out += r.key + " " + std::to_string(r.instructions) + " " + std::to_string(r.vgprs) + " " +
           std::to_string(r.spills) + " " + std::to_string(r.kilobytes) + " " +
           std::to_string(r.microseconds) + "\n";
  return out;
}

// An empty result means no differences worth reporting. Rows are matched by key, not by position,
// so the order of the tables does not matter.
std::vector<std::string> CompareTables(const std::vector<TableRow>& committed,
                                       const std::vector<TableRow>& now, double tolerance) {
  std::vector<std::string> problems;
  auto find = [](const std::vector<TableRow>& rows, const std::string& key) -> const TableRow* {
    for (const TableRow& r : rows)
      if (r.key == key) return &r;
    return nullptr;
  };
  auto grew = [&](const char* what, long before, long after, const std::string& key,
                  long slack = 0) {
    // Only growth is reported. With a tolerance of 0.02, 1000 may become 1015 but not 1030.
    if (after > before * (1.0 + tolerance) + slack)
      problems.push_back(key + ": " + what + " " + std::to_string(before) + " -> " +
                         std::to_string(after));
  };
  for (const TableRow& r : now) {
    const TableRow* old = find(committed, r.key);
    if (!old) {
      problems.push_back(r.key + ": not in the table");
      continue;
    }
    grew("instructions", old->instructions, r.instructions, r.key);
    grew("VGPRs", old->vgprs, r.vgprs, r.key);
    // Small whole numbers jump by large percentages, so sizes and times get one unit extra: at a
    // tolerance of 0.05, 3 to 4 passes the limit of 4.15 and 5 does not.
    grew("kB", old->kilobytes, r.kilobytes, r.key, 1);
    grew("us", old->microseconds, r.microseconds, r.key, 1);
    // Spills get no tolerance: a single additional one is reported.
    if (r.spills > old->spills)
      problems.push_back(r.key + ": spills " + std::to_string(old->spills) + " -> " +
                         std::to_string(r.spills));
  }
  // The loop above sees only current rows, so this second pass finds those that exist in the
  // committed table alone.
  for (const TableRow& r : committed)
    if (!find(now, r.key)) problems.push_back(r.key + ": no longer drawn");
  return problems;
}

}  // namespace bench
