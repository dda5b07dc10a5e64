#include "bench/GpuCostModel.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>

namespace bench {

namespace {

int TypeComponents(const std::string& type) {
  if (type == "mat4") return 16;
  if (type == "mat3") return 9;
  if (type == "mat2") return 4;
  const char last = type.empty() ? '1' : type.back();
  return last >= '2' && last <= '4' ? last - '0' : 1;
}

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
    const size_t at = e * static_cast<size_t>(n) + static_cast<size_t>(c);
    out += (c ? ", " : "") + Literal(at < values.size() ? values[at] : 0.0, scalar);
  }
  return out + ")";
}

const UniformValue* Find(const std::vector<UniformValue>& values, const std::string& name) {
  for (const UniformValue& u : values)
    if (u.name == name) return &u;
  return nullptr;
}

const char* const kUboMarker = "@FX_UBO_BINDING@";

}  // namespace

VulkanProgram ToVulkan(const std::string& glFragment, const std::vector<UniformValue>& values,
                       const std::set<std::string>& live) {
  static const std::regex uniform(R"(^\s*uniform\s+(\w+)\s+(\w+)\s*(\[\s*(\d+)\s*\])?\s*;.*$)");
  static const std::regex input(R"(^\s*((flat|smooth|noperspective)\s+)?in\s+(\w+)\s+(\w+)\s*;.*$)");
  VulkanProgram out;
  std::istringstream lines(glFragment);
  std::string line, liveMembers, vertexOuts, vertexBody;
  size_t blockAt = std::string::npos;
  int inputs = 0;
  bool first = true;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (first && line.rfind("#version", 0) == 0) {
      out.fragment += "#version 450\n";
      first = false;
      continue;
    }
    first = false;
    if (std::regex_match(line, m, uniform)) {
      const std::string type = m[1], name = m[2];
      const int count = m[4].matched ? std::stoi(m[4]) : 1;
      if (type.rfind("sampler", 0) == 0) {
        out.fragment += "layout(set = 0, binding = " + std::to_string(out.samplers++) +
                        ") uniform " + type + " " + name + ";\n";
      } else if (live.count(name)) {
        if (blockAt == std::string::npos) blockAt = out.fragment.size();
        liveMembers += "  " + type + " " + name + (m[3].matched ? m[3].str() : "") + ";\n";
      } else {
        const UniformValue* u = Find(values, name);
        static const std::vector<double> none;
        const std::vector<double>& v = u ? u->values : none;
        if (m[3].matched) {
          std::string list;
          for (int e = 0; e < count; ++e)
            list += (e ? ", " : "") + Constructor(type, v, static_cast<size_t>(e));
          out.fragment += "const " + type + " " + name + "[" + std::to_string(count) + "] = " +
                          type + "[" + std::to_string(count) + "](" + list + ");\n";
        } else {
          out.fragment += "const " + type + " " + name + " = " + Constructor(type, v, 0) + ";\n";
        }
      }
      continue;
    }
    if (std::regex_match(line, m, input)) {
      const std::string qualifier = m[1], type = m[3], name = m[4];
      const std::string location = "layout(location = " + std::to_string(inputs) + ") ";
      out.fragment += location + qualifier + "in " + type + " " + name + ";\n";
      vertexOuts += location + qualifier + "out " + type + " " + name + ";\n";
      // Distinct and unknown to the compiler, so no input is folded or merged.
      const std::string scale = std::to_string(inputs + 1) + ".0";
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
    out.fragment.replace(out.fragment.find(kUboMarker), std::string(kUboMarker).size(),
                         std::to_string(out.samplers));
  }
  out.vertex = "#version 450\n" + vertexOuts +
               "void main() {\n"
               "  vec4 p = vec4(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1), 0.0, 1.0);\n" +
               vertexBody + "  gl_Position = p * 2.0 - 1.0;\n}\n";
  return out;
}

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
  }
  return s;
}

const std::vector<GpuClass>& GpuClasses() {
  static const std::vector<GpuClass> classes = {
      {"680M", "navi21", 12, 2.2, 102.0},
      {"RX6700XT", "navi21", 40, 2.58, 384.0},
      {"RX580", "polaris10", 36, 1.34, 256.0},
  };
  return classes;
}

std::vector<std::string> Families() {
  std::vector<std::string> out;
  for (const GpuClass& g : GpuClasses())
    if (std::find(out.begin(), out.end(), g.family) == out.end()) out.push_back(g.family);
  return out;
}

double DrawCost::Ms() const { return std::max({aluMs, textureMs, memoryMs}); }

DrawCost CostOf(const DrawRecord& draw, const ProgramStats& stats, const GpuClass& gpu) {
  const double fragments = static_cast<double>(draw.fragments);
  const double clocksPerMs = gpu.ghz * 1e6 * gpu.computeUnits;
  DrawCost c;
  c.aluMs = fragments / 64.0 * stats.valu / clocksPerMs;
  c.textureMs = fragments * stats.vmem / (4.0 * clocksPerMs);
  const double targetPixels =
      std::max(1.0, static_cast<double>(draw.targetWidth) * draw.targetHeight);
  const double covered = std::min(1.0, fragments / targetPixels);
  double bytes = fragments * BytesPerTexel(draw.targetFormat);
  for (const SampledTexture& t : draw.textures)
    bytes += covered * t.width * t.height * BytesPerTexel(t.internalFormat);
  c.memoryMs = bytes / (gpu.gbPerSecond * 1e6);
  return c;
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
    if (in >> c >> size >> family >> pass >> r.instructions >> r.vgprs >> r.spills) {
      r.key = c + " " + size + " " + family + " " + pass;
      rows.push_back(r);
    }
  }
  return rows;
}

std::string WriteTable(const std::vector<TableRow>& rows) {
  std::string out =
      "# bench/gpu-cost --check compares against this; tools/update-gpu-cost.sh rewrites it.\n"
      "# case size family pass instructions vgprs spills\n";
  for (const TableRow& r : rows)
    out += r.key + " " + std::to_string(r.instructions) + " " + std::to_string(r.vgprs) + " " +
           std::to_string(r.spills) + "\n";
  return out;
}

std::vector<std::string> CompareTables(const std::vector<TableRow>& committed,
                                       const std::vector<TableRow>& now, double tolerance) {
  std::vector<std::string> problems;
  auto find = [](const std::vector<TableRow>& rows, const std::string& key) -> const TableRow* {
    for (const TableRow& r : rows)
      if (r.key == key) return &r;
    return nullptr;
  };
  auto grew = [&](const char* what, int before, int after, const std::string& key) {
    if (after > before * (1.0 + tolerance))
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
    if (r.spills > old->spills)
      problems.push_back(r.key + ": spills " + std::to_string(old->spills) + " -> " +
                         std::to_string(r.spills));
  }
  for (const TableRow& r : committed)
    if (!find(now, r.key)) problems.push_back(r.key + ": no longer drawn");
  return problems;
}

}  // namespace bench
