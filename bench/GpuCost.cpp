// What a frame of the effect costs on GPUs people perform with, from a real
// GPU compiler: the frame runs through bench::Session on the headless context
// with every draw recorded (bench/DrawRecorder.h), each draw's program is made
// into Vulkan GLSL with that frame's uniform values as constants (so branches
// and loop counts are the frame's own), glslangValidator makes SPIR-V, and
// qiv_radv_stats has RADV's compiler build it for each family on a device
// without hardware. The per-pass table puts the compiler's figures beside a
// roofline estimate per GPU class (bench/GpuCostModel.h, BENCHMARKS.md).
//
// Uniforms whose value changes from one frame to the next (clocks, ages)
// stay uniforms: folding them would give one frame's arithmetic, not the
// program's.
#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/DrawRecorder.h"
#include "bench/GLCallCounter.h"
#include "bench/GpuCostModel.h"
#include "bench/PluginSession.h"
#include "fxshaders.h"
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/PluginLibrary.h"

namespace {

using bench::DrawRecord;
using bench::FrameSize;
using bench::ProgramStats;

struct Setting {
  const char* name;
  const char* value;  // a number, or one of the parameter's labels
};

// The name also begins the case's keys in the cost table, so renaming a case cuts it off from rows
// committed under the old name.
struct Case {
  const char* name;
  std::vector<Setting> settings;
  bool footage = false;  // the keyed clip instead of the built-in performer
};

// The four cases of the goals, then a case for each setting that makes the
// frame compile other code: the 3D volume, the motion field, the luma key,
// the render scale's upscale and each debris material's programs.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"Defaults", {}},
      {"FullFrame", {{"Scope", "Full Frame"}}},
      {"Sparks", {{"Material", "Sparks"}, {"Debris", "1"}}},
      {"Footage", {}, true},
      {"Volume3D", {{"Volume_3D", "1"}}},
      {"Motion", {{"Motion_Mode", "Motion"}}},
      {"LumaKey", {{"Mask_Source", "Luma Key"}}},
      {"Scale50", {{"Render_Scale", "50%"}}},
      {"Fragment", {{"Material", "Fragment"}, {"Debris", "1"}}},
      {"Solid", {{"Material", "Solid"}, {"Debris", "1"}}},
      {"LeafPaper", {{"Material", "Leaf Paper"}, {"Debris", "1"}}},
      {"Water", {{"Material", "Water"}, {"Debris", "1"}}},
      {"Viscous", {{"Material", "Viscous"}, {"Debris", "1"}}},
      {"GasFire", {{"Material", "Gas Fire"}, {"Debris", "1"}}},
      {"Light", {{"Material", "Light"}, {"Debris", "1"}}},
      {"SandDust", {{"Material", "Sand Dust"}, {"Debris", "1"}}},
      {"Digital", {{"Material", "Digital"}, {"Debris", "1"}}},
  };
  return cases;
}

// An empty check or writeTable means that step was not asked for.
struct Options {
  std::vector<std::string> cases;  // empty: all
  std::vector<FrameSize> sizes;    // empty: 1920x1080 and 3840x2160
  std::string check, writeTable;
  std::string work = "gpu-cost-work";
  std::string footage = QIV_FOOTAGE_DIR;
  int warmup = 6;
};

// The program's name: the embedded pass text it was made from, or the
// effect's own programs by what the framework puts in their texts.
std::string PassName(const std::string& fragment) {
  static const std::pair<const char*, std::string_view> kTexts[] = {
      {"body_inertia_blur", fxglsl::body_inertia_blur},
      {"body_inertia_reduce", fxglsl::body_inertia_reduce},
      {"copy", fxglsl::copy},
      {"debris_atlas", fxglsl::debris_atlas},
      {"debris_blocks", fxglsl::debris_blocks},
      {"debris_copy", fxglsl::debris_copy},
      {"debris_render", fxglsl::debris_render},
      {"debris_scene_tiles", fxglsl::debris_scene_tiles},
      {"debris_sim", fxglsl::debris_sim},
      {"field_blur", fxglsl::field_blur},
      {"field_smooth", fxglsl::field_smooth},
      {"history_copy", fxglsl::history_copy},
      {"inertia_lowpass", fxglsl::inertia_lowpass},
      {"input_stabiliser", fxglsl::input_stabiliser},
      {"mask_downsample", fxglsl::mask_downsample},
      {"motion", fxglsl::motion},
      {"motion_history", fxglsl::motion_history},
      {"physics", fxglsl::physics},
      {"physics_signal", fxglsl::physics_signal},
      {"physics_skip", fxglsl::physics_skip},
      {"physics_tiles", fxglsl::physics_tiles},
      {"physics_tiles_spread", fxglsl::physics_tiles_spread},
      {"stage_tiles", fxglsl::stage_tiles},
      {"tile_alpha", fxglsl::tile_alpha},
      {"tile_fill", fxglsl::tile_fill},
      {"tile_grow", fxglsl::tile_grow},
      {"tile_live", fxglsl::tile_live},
      {"tile_stats", fxglsl::tile_stats},
  };
  // The markers are tested before the table, so a text that carries one is not named after a file
  // whose ending it may also contain.
  if (fragment.find("fxMainQiv") != std::string::npos) return "main";
  if (fragment.find("#define FX_PRE 1") != std::string::npos) return "pre";
  if (fragment.find("#define FX_STATE 1") != std::string::npos) return "state";
  if (fragment.find("#define FX_STATIC 1") != std::string::npos) return "static";
  // The first match in table order wins. A file text of 5000 characters is looked for by its last
  // 160, one of 160 or fewer by the whole of it.
  for (const auto& [name, text] : kTexts) {
    // A variant's text keeps the file's end.
    const std::string_view tail = text.substr(text.size() > 160 ? text.size() - 160 : 0);
    if (fragment == text || fragment.find(tail) != std::string::npos) return name;
  }
  return "other";
}

// Three-channel targets are compiled as their four-channel counterparts, and anything not listed,
// GL_RGB8 included, as 8-bit RGBA. The number becomes part of the job's key and of its manifest
// line.
int VulkanFormat(GLenum f) {
  switch (f) {
    case GL_R8: return 9;        // VK_FORMAT_R8_UNORM
    case GL_RG8: return 16;      // VK_FORMAT_R8G8_UNORM
    case GL_R16: return 70;      // VK_FORMAT_R16_UNORM
    case GL_RG16: return 77;     // VK_FORMAT_R16G16_UNORM
    case GL_RGB16: case GL_RGBA16: return 91;  // VK_FORMAT_R16G16B16A16_UNORM
    case GL_R16F: return 76;     // VK_FORMAT_R16_SFLOAT
    case GL_RG16F: return 83;    // VK_FORMAT_R16G16_SFLOAT
    case GL_RGB16F: case GL_RGBA16F: return 97;  // VK_FORMAT_R16G16B16A16_SFLOAT
    case GL_R32F: return 100;    // VK_FORMAT_R32_SFLOAT
    case GL_RG32F: return 103;   // VK_FORMAT_R32G32_SFLOAT
    case GL_RGB32F: case GL_RGBA32F: return 109;  // VK_FORMAT_R32G32B32A32_SFLOAT
    default: return 37;          // VK_FORMAT_R8G8B8A8_UNORM
  }
}

// Uniform names of each program whose value differs between two frames'
// draws of it (matched by the order the program was drawn in).
std::map<GLuint, std::set<std::string>> LiveUniforms(const std::vector<DrawRecord>& a,
                                                     const std::vector<DrawRecord>& b) {
  // Pairs the n-th draw of a program in one frame with its n-th draw in the other. A uniform that
  // differs in one pair is live for every draw of that program.
  std::map<GLuint, std::set<std::string>> live;
  std::map<GLuint, std::vector<const DrawRecord*>> later;
  for (const DrawRecord& r : b) later[r.program].push_back(&r);
  std::map<GLuint, size_t> seen;
  for (const DrawRecord& r : a) {
    const auto& list = later[r.program];
    const size_t i = seen[r.program]++;
    // A program drawn more often in the first frame has no partner for the extra draws, which then
    // tell nothing.
    if (i >= list.size()) continue;
    for (const bench::UniformValue& u : r.uniforms)
      for (const bench::UniformValue& v : list[i]->uniforms)
        if (u.name == v.name && u.values != v.values) live[r.program].insert(u.name);
  }
  return live;
}

// A draw's compile jobs: its loops' turns rounded down, and for each loop
// whose mean turns have a fraction, that loop one turn more.
struct DrawJobs {
  // Keys into the compiler's jobs, not shader texts.
  std::string base;
  std::vector<std::pair<double, std::string>> steps;  // fraction, key
};

// draws and jobs run in parallel: jobs[i] holds the compile jobs of draws[i].
struct Frame {
  std::string caseName;
  FrameSize size;
  int inputWidth = 0, inputHeight = 0;  // the host's frame
  std::vector<DrawRecord> draws;
  std::vector<bench::ClearRecord> clears;
  std::vector<DrawJobs> jobs;  // per draw: its compile jobs
};

// The id names the files p0.frag, p0.vert and so on in the work directory; the key lives in the
// map that holds the job.
struct Job {
  int id;
  bench::VulkanProgram program;
  int format;
};

// Works in two phases. Add collects the programs while frames are recorded and folds equal ones
// into one job; Run then compiles them all, and only after it has returned true does Stats have
// figures to give.
class Compiler {
 public:
  explicit Compiler(std::string dir) : work(std::move(dir)) {}

  // With mean turns of 12.4 the base job runs that loop 12 times, and one step, with a fraction of
  // 0.4, runs it 13 times. Stats later blends the compiled figures.
  DrawJobs Add(const DrawRecord& draw, const std::set<std::string>& live) {
    std::vector<long> turns;
    for (const bench::LoopTurns& l : draw.loops)
      turns.push_back(static_cast<long>(std::floor(l.Mean())));
    DrawJobs out;
    out.base = Add(draw, live, turns);
    for (size_t k = 0; k < draw.loops.size(); ++k) {
      const double fraction = draw.loops[k].Mean() - static_cast<double>(turns[k]);
      // Leaves out whole means and rounding noise, each of which would cost another compile.
      if (fraction < 1e-3) continue;
      // Starts from the rounded-down turns each time, so that a step differs from the base in one
      // loop alone.
      std::vector<long> up = turns;
      ++up[k];
      out.steps.emplace_back(fraction, Add(draw, live, up));
    }
    return out;
  }

  std::string Add(const DrawRecord& draw, const std::set<std::string>& live,
                  const std::vector<long>& turns) {
    bench::VulkanProgram p =
        bench::ToVulkan(draw.fragmentText, draw.uniforms, live, turns, draw.vertexText);
    const int format = VulkanFormat(draw.targetFormat);
    // The format is part of the key because the same texts compile differently for another target.
    // The key must stay free of spaces: the tool's output lines are split at the first one.
    const std::string key =
        std::to_string(std::hash<std::string>{}(p.fragment + "\n" + p.vertex)) + "-" +
        std::to_string(format);
    // The right side is evaluated first, so the id is the number of jobs before this one: 0, 1, 2
    // and on. A program already known is dropped here.
    if (!jobs.count(key)) jobs[key] = Job{static_cast<int>(jobs.size()), std::move(p), format};
    return key;
  }

  // Compiles every job for every family; false with a message on failure.
  bool Run() {
    if (std::system(("mkdir -p '" + work + "'").c_str()) != 0) return false;
    std::string manifest;
    for (auto& [key, job] : jobs) {
      const std::string base = work + "/p" + std::to_string(job.id);
      Write(base + ".frag", job.program.fragment);
      Write(base + ".vert", job.program.vertex);
      // Both stages are compiled on their own, and the first failure ends the run with the sources
      // and the log left in place.
      for (const char* stage : {".frag", ".vert"}) {
        const std::string cmd =
            "glslangValidator -V -R --target-env vulkan1.0 --auto-map-bindings "
            "--auto-map-locations -o '" + base + stage + ".spv' '" + base + stage +
            "' > '" + base + stage + ".log' 2>&1";
        if (std::system(cmd.c_str()) != 0) {
          std::fprintf(stderr, "gpu-cost: glslang failed on %s%s (see its .log)\n",
                       base.c_str(), stage);
          return false;
        }
      }
      // One line a job: key, target format, sampler count, whether it has a uniform block, then
      // the two SPIR-V paths.
      manifest += key + " " + std::to_string(job.format) + " " +
                  std::to_string(job.program.samplers) + " " + (job.program.ubo ? "1" : "0") +
                  " " + base + ".vert.spv " + base + ".frag.spv\n";
    }
    Write(work + "/manifest", manifest);
    // An own runtime directory, closed to other users as XDG asks, so the run does not depend on a
    // login session having made one.
    const std::string runtime = work + "/xdg";
    if (std::system(("mkdir -p '" + runtime + "' && chmod 700 '" + runtime + "'").c_str()) != 0)
      return false;
    // The family is chosen through the environment, so each one takes a separate process, fed with
    // the same manifest.
    for (const std::string& family : bench::Families()) {
      // The ICD variable limits the Vulkan loader to RADV, and with Mesa's shader cache off every
      // program is really compiled.
      const std::string cmd = "XDG_RUNTIME_DIR='" + runtime +
                              "' NODEVICE_SELECT=1 MESA_SHADER_CACHE_DISABLE=true "
                              "VK_ICD_FILENAMES=" + RadeonIcd() + " RADV_FORCE_FAMILY=" + family +
                              " '" QIV_RADV_STATS "' < '" + work + "/manifest'";
      FILE* pipe = popen(cmd.c_str(), "r");
      if (!pipe) return false;
      char buffer[8192];
      std::string device;
      while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space);
        // "device" is the one first word that is not a job's key, and its line must not end up in
        // stats, whose size is compared below.
        if (key == "device") device = line.substr(space + 1);
        else stats[family][key] = bench::ParseStats(line.substr(space + 1));
      }
      // Equal sizes mean that every job got a line of figures, so a program the tool passed over
      // is caught even if it exits with 0.
      if (pclose(pipe) != 0 || stats[family].size() != jobs.size()) {
        std::fprintf(stderr, "gpu-cost: RADV (%s) did not compile every program\n",
                     family.c_str());
        return false;
      }
    }
    return true;
  }

  // Looks the keys up with [], which would add empty figures for an unknown one; after a
  // successful Run each key of a DrawJobs is there.
  ProgramStats Stats(const std::string& family, const DrawJobs& draw) {
    std::vector<bench::TurnStep> steps;
    for (const auto& [fraction, key] : draw.steps) steps.push_back({fraction, stats[family][key]});
    return bench::Interpolate(stats[family][draw.base], steps);
  }

 private:
  static void Write(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the command started next
    // reads the whole file.
    std::ofstream(path) << text;
  }
  // Takes the first path that can be read and falls back to the x86_64 one when neither can.
  static std::string RadeonIcd() {
    for (const char* p : {"/usr/share/vulkan/icd.d/radeon_icd.x86_64.json",
                          "/usr/share/vulkan/icd.d/radeon_icd.aarch64.json"})
      if (access(p, R_OK) == 0) return p;
    return "/usr/share/vulkan/icd.d/radeon_icd.x86_64.json";
  }

  std::string work;
  // By the key Add returns. The map's order is also the order of the manifest.
  std::map<std::string, Job> jobs;
  // By family, then by job key.
  std::map<std::string, std::map<std::string, ProgramStats>> stats;
};

bool Apply(const std::vector<fxhost::ParamRow>& params, bench::Session& session,
           const std::vector<Setting>& settings) {
  // Settings go on in their listed order, and an unknown name fails the case rather than costing a
  // frame with a default in its place.
  for (const Setting& s : settings) {
    const fxhost::ParamRow* row = nullptr;
    for (const auto& r : params)
      if (r.name == s.name) row = &r;
    if (!row) {
      std::fprintf(stderr, "gpu-cost: no parameter %s\n", s.name);
      return false;
    }
    // A label is sent as its index: the third label becomes 2.0. Any other text is read as a
    // number, which gives 0 if it is not one.
    const auto label = std::find(row->labels.begin(), row->labels.end(), s.value);
    session.Set(row->index, label != row->labels.end()
                                ? static_cast<float>(label - row->labels.begin())
                                : std::strtof(s.value, nullptr));
  }
  return true;
}

// Warm-up frames, then two recorded: the first is costed, the second tells
// which uniforms move.
bool Record(const fxhost::PluginLibrary& library, const std::vector<fxhost::ParamRow>& params,
            const Case& c, FrameSize size, const Options& o, bench::DrawRecorder& recorder,
            Compiler& compiler, Frame* out) {
  std::string error;
  // The clip is loaded without regard to size, so the host's frame can differ from the output;
  // that is why its size is stored apart below.
  const std::vector<fxhost::InputTexture>& inputs =
      c.footage ? bench::ClipInputs(o.footage, 8, false, &error) : bench::Inputs(size);
  if (inputs.empty()) {
    std::fprintf(stderr, "gpu-cost: %s: %s\n", c.name, error.c_str());
    return false;
  }
  bench::Session session(library, size, inputs);
  if (!session.Live() || !Apply(params, session, c.settings)) return false;
  // Nothing is recorded yet, but programs made in these frames are still noted by the installed
  // recorder.
  for (int i = 0; i < o.warmup; ++i) session.Frame();
  if (!recorder.Start()) return false;
  session.Frame();
  // Taken before the second frame, so the two lists stay apart. The second frame's clears are not
  // needed and are dropped by the next Start.
  std::vector<DrawRecord> first = recorder.Take();
  out->clears = recorder.TakeClears();
  session.Frame();
  const std::vector<DrawRecord> second = recorder.Take();
  recorder.Stop();
  const auto live = LiveUniforms(first, second);
  out->caseName = c.name;
  out->size = size;
  const FFGLTextureStruct input = inputs.front().Description();
  out->inputWidth = static_cast<int>(input.Width);
  out->inputHeight = static_cast<int>(input.Height);
  // Adds jobs in draw order, which keeps out->jobs parallel to out->draws. first may be moved away
  // only after this loop.
  for (const DrawRecord& d : first) {
    const auto it = live.find(d.program);
    out->jobs.push_back(compiler.Add(d, it == live.end() ? std::set<std::string>{} : it->second));
  }
  out->draws = std::move(first);
  return true;
}

struct PassRow {
  std::string name;
  int draws = 0;
  uint64_t fragments = 0;
  GLenum format = 0;
  double bytes = 0;
  std::map<std::string, ProgramStats> stats;  // per family: the largest program's
  std::vector<double> ms;                     // per GPU class
};

// Finds the pass's row or appends one. The reference lasts until the next call that appends, which
// may move the rows. A row keeps the format it was made with.
PassRow& RowOf(std::vector<PassRow>& rows, const std::string& name, GLenum format) {
  auto row = std::find_if(rows.begin(), rows.end(), [&](const PassRow& r) { return r.name == name; });
  if (row != rows.end()) return *row;
  rows.emplace_back();
  rows.back().name = name;
  rows.back().format = format;
  rows.back().ms.assign(bench::GpuClasses().size(), 0.0);
  // Every family gets an entry, so readers can use at() on the clear and upload rows too, which
  // have no program.
  for (const std::string& family : bench::Families()) rows.back().stats[family] = {};
  return rows.back();
}

// The frame's passes in the order they first draw, then its clears and the
// host's upload of its frame.
std::vector<PassRow> Passes(const Frame& f, Compiler& compiler) {
  std::vector<PassRow> rows;
  const auto& classes = bench::GpuClasses();
  // A pass that draws with several programs has a row for each: the pass's
  // name for the first it draws with, then "#2", "#3"...
  std::map<std::string, std::vector<GLuint>> programsOf;
  for (size_t i = 0; i < f.draws.size(); ++i) {
    const DrawRecord& d = f.draws[i];
    const std::string pass = PassName(d.fragmentText);
    std::vector<GLuint>& programs = programsOf[pass];
    // With programs 7 and 9 known for a pass, a draw with 9 gives k = 1 and the row "#2"; a new
    // one gives k = 2, is appended and gets "#3".
    const size_t k = static_cast<size_t>(
        std::find(programs.begin(), programs.end(), d.program) - programs.begin());
    if (k == programs.size()) programs.push_back(d.program);
    PassRow& row =
        RowOf(rows, k == 0 ? pass : pass + "#" + std::to_string(k + 1), d.targetFormat);
    ++row.draws;
    row.fragments += d.fragments;
    std::map<std::string, ProgramStats> stats;  // the draw's, per family
    for (const std::string& family : bench::Families()) {
      const ProgramStats& s = stats[family] = compiler.Stats(family, f.jobs[i]);
      ProgramStats& kept = row.stats[family];
      // The figures shown are those of the draw with the most instructions, the earliest on a tie,
      // while bytes and times below add up each draw's own.
      if (s.instructions > kept.instructions) kept = s;
    }
    // Bytes are one figure a row, so they are taken from the first class's family; the times use
    // each class's own.
    row.bytes += bench::BytesOf(d, stats.at(classes[0].family));
    for (size_t g = 0; g < classes.size(); ++g)
      row.ms[g] += bench::CostOf(d, stats.at(classes[g].family), classes[g]).Ms();
  }
  for (const bench::ClearRecord& c : f.clears) {
    // All clears share one row, which shows the format of the first.
    PassRow& row = RowOf(rows, "clear", c.format);
    ++row.draws;
    row.bytes += bench::ClearBytes(c);
    for (size_t g = 0; g < classes.size(); ++g) row.ms[g] += bench::ClearMs(c, classes[g]);
  }
  // Comes after every other row and is used once, so its figures are set rather than added.
  PassRow& upload = RowOf(rows, "input_upload", GL_RGBA8);
  upload.draws = 1;
  upload.bytes = bench::UploadBytes(f.inputWidth, f.inputHeight);
  for (size_t g = 0; g < classes.size(); ++g)
    upload.ms[g] = bench::UploadMs(f.inputWidth, f.inputHeight, classes[g]);
  return rows;
}

std::string SizeName(FrameSize s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// floor holds the passthrough's time for each GPU class, in the same order as the ms of the rows.
void PrintFrame(const Frame& f, const std::vector<PassRow>& rows, const std::vector<double>& floor) {
  const auto& classes = bench::GpuClasses();
  const auto families = bench::Families();
  std::printf("\n%s %s\n", f.caseName.c_str(), SizeName(f.size).c_str());
  std::printf("%-20s %5s %7s %-7s %7s", "pass", "draws", "Mfrag", "target", "MB");
  for (const std::string& fam : families)
    std::printf(" | %-9s %5s %5s %4s %4s %4s %4s %5s %5s", fam.c_str(), "instr", "valu", "salu",
                "tex", "br", "vgpr", "waves", "loops");
  std::printf(" | spill");
  for (const auto& g : classes) std::printf(" %9s", (std::string(g.name) + " ms").c_str());
  std::printf("\n");
  std::vector<double> total(classes.size(), 0.0);
  double bytes = 0;
  for (const PassRow& r : rows) {
    std::printf("%-20s %5d %7.3f %-7s %7.2f", r.name.c_str(), r.draws, r.fragments / 1e6,
                bench::FormatName(r.format), r.bytes / 1e6);
    bytes += r.bytes;
    // Spills have a single column, which shows the worst family.
    int spills = 0;
    for (const std::string& fam : families) {
      const ProgramStats& s = r.stats.at(fam);
      std::printf(" | %-9s %5d %5d %4d %4d %4d %4d %5d %5d", "", s.instructions, s.valu, s.salu,
                  s.vmem, s.branches, s.vgprs, s.wavesPerSimd, s.loops);
      spills = std::max(spills, s.spills);
    }
    std::printf(" | %5d", spills);
    for (size_t g = 0; g < classes.size(); ++g) {
      std::printf(" %9.3f", r.ms[g]);
      total[g] += r.ms[g];
    }
    std::printf("\n");
  }
  const int pad = static_cast<int>(19 + families.size() * 54 + 8);
  std::printf("%-20s %27.2f%*s", "frame", bytes / 1e6, pad - 19, "");
  for (double t : total) std::printf(" %9.3f", t);
  std::printf("\n%-20s", "passthrough copy");
  std::printf("%*s", pad + 8, "");
  for (double t : floor) std::printf(" %9.3f", t);
  std::printf("\n%-20s", "x passthrough");
  std::printf("%*s", pad + 8, "");
  // How many times the passthrough's frame this one costs: 3.0 ms over 0.5 ms prints 6.0.
  for (size_t g = 0; g < total.size(); ++g) std::printf(" %9.1f", total[g] / floor[g]);
  std::printf("\n");
}

std::vector<FrameSize> ParseSizes(const std::string& list) {
  std::vector<FrameSize> sizes;
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    unsigned w = 0, h = 0;
    // Items not of the form WxH are dropped: "1920x1080,big" leaves one size. If none is left,
    // main uses its default sizes.
    if (std::sscanf(item.c_str(), "%ux%u", &w, &h) == 2) sizes.push_back({w, h});
  }
  return sizes;
}

// Empty items between commas are kept, and main then refuses them as unknown cases.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(item);
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: qiv_gpu_cost [--cases Defaults,FullFrame,Sparks,Footage,...]\n"
               "                    [--sizes 1920x1080,3840x2160] [--work DIR]\n"
               "                    [--check TABLE | --write-table TABLE]\n");
  // Sets a wrong command line apart from a failed run or check, which exits with 1.
  return 2;
}

// A file that cannot be opened gives an empty string, just like an empty file; the caller treats
// both as unreadable.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Records every case and size first, then compiles all programs in one go, and only then prints,
// writes or checks the table. Programs shared between cases are thus compiled once.
int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // Every option takes a value, so an argument in last place without one is an error.
    if (!value) return Usage();
    if (a == "--cases") o.cases = Split(value);
    else if (a == "--sizes") o.sizes = ParseSizes(value);
    else if (a == "--check") o.check = value;
    else if (a == "--write-table") o.writeTable = value;
    else if (a == "--work") o.work = value;
    else return Usage();
    ++i;
  }
  if (o.sizes.empty()) o.sizes = {{1920, 1080}, {3840, 2160}};
  // A misspelt case is refused here, before any context or plugin is loaded.
  for (const std::string& name : o.cases)
    if (std::none_of(Cases().begin(), Cases().end(), [&](const Case& c) { return name == c.name; }))
      return Usage();
  // The frame interval from the host's clock, not the wall's: the same
  // figures every run.
  setenv("FX_DEMO_CLOCK", "1", 1);

  // Has to precede the context, since GL 1.x calls in this process go through the pointers it
  // fills.
  bench::InstallGLCallCounter();
  fxhost::HeadlessGL gl;
  std::string error;
  if (!gl.Create(&error)) {
    std::fprintf(stderr, "gpu-cost: no GL context: %s\n", error.c_str());
    return 1;
  }
  fxhost::PluginLibrary glorp, passthrough;
  if (!glorp.Load(QIV_PLUGIN_PATH, &error) || !passthrough.Load(QIV_PASSTHROUGH_PATH, &error)) {
    std::fprintf(stderr, "gpu-cost: %s\n", error.c_str());
    return 1;
  }
  glorp.Initialise();
  passthrough.Initialise();
  const auto params = glorp.ReadParameters();

  Compiler compiler(o.work);
  bench::DrawRecorder recorder;
  // Before the first session, because GL hands the shader texts over only while the programs are
  // being made.
  recorder.Install();
  std::vector<Frame> frames, floors;
  for (const Case& c : Cases()) {
    if (!o.cases.empty() && std::find(o.cases.begin(), o.cases.end(), c.name) == o.cases.end())
      continue;
    for (FrameSize size : o.sizes) {
      frames.emplace_back();
      if (!Record(glorp, params, c, size, o, recorder, compiler, &frames.back())) return 1;
    }
  }
  // The passthrough runs once a size, so floors[k] belongs to o.sizes[k]. Its case has no
  // settings, and so needs no parameters.
  for (FrameSize size : o.sizes) {
    floors.emplace_back();
    static const Case kCopy{"Passthrough", {}};
    if (!Record(passthrough, {}, kCopy, size, o, recorder, compiler, &floors.back())) return 1;
  }
  // The last session is over by now, and the compile works from recorded texts alone.
  bench::ReleaseInputs();
  if (!compiler.Run()) return 1;

  const auto& classes = bench::GpuClasses();
  std::printf("GPU cost per frame: RADV (Mesa) compiled for");
  for (const std::string& f : bench::Families()) std::printf(" %s", f.c_str());
  std::printf("; ms from the roofline model in BENCHMARKS.md\n");
  std::vector<bench::TableRow> table;
  for (const Frame& f : frames) {
    // Always finds an entry, since each frame's size was taken from this list.
    const size_t s = static_cast<size_t>(
        std::find_if(o.sizes.begin(), o.sizes.end(),
                     [&](FrameSize z) { return z.width == f.size.width && z.height == f.size.height; }) -
        o.sizes.begin());
    std::vector<double> floor(classes.size(), 0.0);
    // Sums all the passthrough's rows, its clears and upload included, so the ratio compares whole
    // frames with whole frames.
    for (const PassRow& r : Passes(floors[s], compiler))
      for (size_t g = 0; g < classes.size(); ++g) floor[g] += r.ms[g];
    const std::vector<PassRow> rows = Passes(f, compiler);
    PrintFrame(f, rows, floor);
    const auto families = bench::Families();
    // Relies on each family being used by at least one GPU class, whose index then picks the time
    // from ms.
    for (const std::string& family : families) {
      // Times on the first class that runs the family's code.
      const size_t g = static_cast<size_t>(
          std::find_if(classes.begin(), classes.end(),
                       [&](const bench::GpuClass& c) { return family == c.family; }) -
          classes.begin());
      // Keys read like "Defaults 1920x1080 <family> frame", with the pass's name in the last place
      // for the other rows.
      bench::TableRow frame{f.caseName + " " + SizeName(f.size) + " " + family + " frame"};
      double frameBytes = 0, frameMs = 0;
      for (const PassRow& r : rows) {
        const ProgramStats& st = r.stats.at(family);
        // Stored as whole kilobytes and microseconds: 0.1234 ms becomes 123.
        table.push_back({f.caseName + " " + SizeName(f.size) + " " + family + " " + r.name,
                         st.instructions, st.vgprs, st.spills, std::lround(r.bytes / 1e3),
                         std::lround(r.ms[g] * 1e3)});
        frame.instructions += st.instructions;
        // Registers are a peak, so the frame takes the largest, while instructions and spills are
        // added up.
        frame.vgprs = std::max(frame.vgprs, st.vgprs);
        frame.spills += st.spills;
        frameBytes += r.bytes;
        frameMs += r.ms[g];
      }
      // Rounded once from the exact sum: three passes of 0.4 kB make 1 here, though each of their
      // rows shows 0.
      frame.kilobytes = std::lround(frameBytes / 1e3);
      frame.microseconds = std::lround(frameMs * 1e3);
      table.push_back(frame);
    }
  }

  // Writing comes before checking, so with both options on the same path the check reads the new
  // table.
  if (!o.writeTable.empty()) {
    std::ofstream(o.writeTable) << bench::WriteTable(table);
    std::printf("\nwrote %s\n", o.writeTable.c_str());
  }
  if (!o.check.empty()) {
    const std::string text = ReadFile(o.check);
    if (text.empty()) {
      std::fprintf(stderr, "gpu-cost: cannot read %s\n", o.check.c_str());
      return 1;
    }
    // Only the rows of the frames this run made.
    std::vector<bench::TableRow> committed;
    // A run with only some cases is then compared with their rows alone. The space that ends the
    // prefix keeps a size from matching a longer one that begins with the same digits.
    for (const bench::TableRow& r : bench::ReadTable(text))
      for (const Frame& f : frames)
        if (r.key.rfind(f.caseName + " " + SizeName(f.size) + " ", 0) == 0) committed.push_back(r);
    const auto problems = bench::CompareTables(committed, table, 0.05);
    std::printf("\ncheck against %s: %zu rows, %zu problems\n", o.check.c_str(), committed.size(),
                problems.size());
    for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
    // The exit code of 1 lets a calling script fail on a mismatch.
    if (!problems.empty()) {
      std::printf("(a growth on purpose: tools/update-gpu-cost.sh rewrites the table)\n");
      return 1;
    }
  }
  return 0;
}
