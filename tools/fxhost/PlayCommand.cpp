// fxhost play: a live window that drives the plugin through plugMain like
// `fxhost render` does (the host library's HostInstance, every call checked),
// shows its output over a checkerboard or a colour, and a parameter panel
// built from what the plugin reports.
#include <GL/glew.h>
// GLFW after GLEW, without its own GL header.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include "tools/fxhost/CommandLine.h"
#include "tools/fxhost/Commands.h"
#include "tools/fxhost/InputSource.h"
#include "tools/fxhost/OutputFiles.h"
#include "tools/fxhost/PlayFfmpeg.h"
#include "tools/fxhost/PlayOptions.h"
#include "tools/fxhost/PlayPanel.h"
#include "tools/fxhost/PlayStderrTap.h"
#include "tools/fxhost/Process.h"
#include "tools/hostlib/GLEntryPoints.h"
#include "tools/hostlib/HostInstance.h"
#include "tools/hostlib/Png.h"

namespace fxhost {

namespace fs = std::filesystem;

namespace {

// The fixed step of --frames and of the one-frame key; the input sequence
// advances one picture per step.
constexpr double kFrameStep = 1.0 / 30.0;
constexpr auto kCameraTimeout = std::chrono::seconds(5);
constexpr int kCheckerTile = 16;
// Narrow enough to leave most of a 640-wide preview to the picture.
constexpr float kPanelWidth = 250.0f;

// The default code 2 is for trouble found before a window is made; failures from the window's
// creation onwards pass 1.
int Fail(const std::string& message, int code = 2) {
  std::fprintf(stderr, "fxhost play: %s\n", message.c_str());
  return code;
}

std::string StampedName(const char* extension) {
  char text[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "fxhost-play-%Y%m%d-%H%M%S", std::localtime(&now));
  std::string name = std::string(text) + extension;
  // The stamp counts whole seconds, so a second file within the same second gets "-2" before its
  // extension.
  for (int n = 2; fs::exists(name); ++n) name = std::string(text) + "-" + std::to_string(n) + extension;
  return name;
}

// Tap tempo: the mean interval of the recent taps sets the tempo; the first
// tap of a run (after a pause of more than two seconds) is a bar's downbeat.
class TapTempo {
 public:
  TapTempo(float bpm) : tempo(bpm) {}
  void Tap(double t) {
    // A time earlier than the last tap also starts a new run, as the interval would be negative.
    if (!taps.empty() && (t - taps.back() > 2.0 || t < taps.back())) taps.clear();
    if (taps.empty()) barStart = t;
    taps.push_back(t);
    // Five taps are kept, so the tempo averages at most four intervals and follows a change soon.
    if (taps.size() > 5) taps.erase(taps.begin());
    // n taps span n - 1 intervals: taps at 0, 0.5 and 1.0 s give 60 * 2 / 1.0 = 120 bpm. A single
    // tap moves the downbeat but leaves the tempo alone.
    if (taps.size() >= 2)
      tempo = static_cast<float>(60.0 * (taps.size() - 1) / (taps.back() - taps.front()));
  }
  float Bpm() const { return tempo; }
  // Phase through the current four-beat bar.
  float BarPhase(double t) const {
    // A bar of four beats lasts 240 / bpm seconds. At 120 bpm, 3 s after the downbeat is 1.5 bars,
    // so the phase is 0.5. Subtracting the floor keeps it from going negative for times before the
    // downbeat.
    const double bars = (t - barStart) * tempo / 240.0;
    return static_cast<float>(bars - std::floor(bars));
  }

 private:
  float tempo;
  double barStart = 0.0;
  std::vector<double> taps;
};

// Frames from the built-in performer, a PNG, a folder, a video or a camera.
class LiveInput {
 public:
  // A video is decoded beside `scratchBeside`, where the run writes.
  bool Open(const PlayOptions& o, const std::string& scratchBeside, const std::string& opaqueNote,
            std::string* error) {
    camera = CameraDevice(o.input);
    if (!camera.empty())
      return cameraInput.Open(camera, o.width, o.height, kCameraTimeout, error);
    source.SetOpaqueNote(opaqueNote);
    return source.Open(o.input, o.inputPremultiplied, o.width, o.height, error, scratchBeside);
  }
  std::string TakeNote() { return source.TakeNote(); }
  // For an exit that cannot wait for the destructors.
  void RemoveScratch() {
    std::error_code ignored;
    if (!source.ScratchFolder().empty()) fs::remove_all(source.ScratchFolder(), ignored);
  }
  // The built-in performer is drawn at the output's size; pictures, clips
  // and the camera keep theirs (an input may differ from the output).
  void Resize(const PlayOptions& o, int width, int height) {
    std::string ignored;
    if (o.input == "builtin") source.Open(o.input, false, width, height, &ignored);
  }
  bool Frame(double t, Image* out, std::string* error) {
    if (!camera.empty()) return cameraInput.Latest(out, error);
    return source.Frame(static_cast<int>(std::floor(t / kFrameStep + 1e-6)), t, out, error);
  }

 private:
  std::string camera;
  CameraInput cameraInput;
  InputSource source;
};

// What the window's keys and the panel change between frames.
struct PlayState {
  std::vector<int> keys;  // pressed since the last frame, not taken by the panel
  bool paused = false;
  bool showPanel = true;
  bool fullscreen = false;
  int windowedPos[2] = {0, 0}, windowedSize[2] = {0, 0};
  bool checkerboard = true;
  float background[3] = {0.0f, 0.0f, 0.0f};
  std::vector<PanelWidget> widgets;
  std::vector<PanelSection> sections;  // of widgets, fixed at start
  std::vector<WidgetValue> values;
  std::vector<bool> changed;
  std::string commandLine;  // the last copied --set line
  std::string message;      // the last screenshot / recording line
};

void OnKey(GLFWwindow* window, int key, int, int action, int) {
  // Key repeat passes for the right arrow alone, so holding it keeps stepping, while a held space
  // bar does not flip the pause over and over.
  if (action == GLFW_RELEASE || (action == GLFW_REPEAT && key != GLFW_KEY_RIGHT)) return;
  // A panel field with the keyboard keeps the keys.
  if (ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureKeyboard) return;
  // Relies on the window's user pointer, which Play sets before it installs this callback.
  static_cast<PlayState*>(glfwGetWindowUserPointer(window))->keys.push_back(key);
}

void ToggleFullscreen(GLFWwindow* window, PlayState& s) {
  if (!s.fullscreen) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    // Without a monitor or a video mode nothing changes, the flag included, so the next press
    // tries again.
    if (!mode) return;
    glfwGetWindowPos(window, &s.windowedPos[0], &s.windowedPos[1]);
    glfwGetWindowSize(window, &s.windowedSize[0], &s.windowedSize[1]);
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else {
    // A null monitor returns to windowed mode; the refresh rate is ignored then.
    glfwSetWindowMonitor(window, nullptr, s.windowedPos[0], s.windowedPos[1], s.windowedSize[0],
                         s.windowedSize[1], 0);
  }
  s.fullscreen = !s.fullscreen;
}

// The plugin's output is premultiplied: drawn with "one, one minus source
// alpha" instead of the panel's straight-alpha blend.
void PremultipliedBlend(const ImDrawList*, const ImDrawCmd*) {
  // The result is source + destination * (1 - alpha). The straight-alpha blend would multiply the
  // colour by alpha a second time and darken soft edges.
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// The background list: checkerboard or colour, then the host framebuffer.
void DrawOutput(const PlayState& s, GLuint texture) {
  // Everything here goes into the background list because Play renders that list on its own first,
  // to record the picture without the panel.
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  if (s.checkerboard) {
    list->AddRectFilled(ImVec2(0, 0), size, IM_COL32(102, 102, 102, 255));
    // Even rows lighten tiles 0, 2, 4 and odd rows 1, 3, 5; the darker tiles are the fill beneath.
    for (int y = 0; y * kCheckerTile < size.y; ++y)
      for (int x = (y & 1); x * kCheckerTile < size.x; x += 2)
        list->AddRectFilled(ImVec2(static_cast<float>(x * kCheckerTile), static_cast<float>(y * kCheckerTile)),
                            ImVec2(static_cast<float>((x + 1) * kCheckerTile),
                                   static_cast<float>((y + 1) * kCheckerTile)),
                            IM_COL32(153, 153, 153, 255));
  } else {
    list->AddRectFilled(ImVec2(0, 0), size,
                        ImGui::ColorConvertFloat4ToU32(
                            ImVec4(s.background[0], s.background[1], s.background[2], 1.0f)));
  }
  // Callbacks run at render time in list order, so the blend changes just before the image is
  // drawn and is restored by the reset entry after it.
  list->AddCallback(PremultipliedBlend, nullptr);
  // The framebuffer's rows run bottom-up.
  list->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), ImVec2(0, 0), size,
                 ImVec2(0, 1), ImVec2(1, 0));
  list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

struct FrameStats {
  // These are running averages carried over from frame to frame; 0 means that no interval has been
  // measured yet.
  double fps = 0.0, msPerFrame = 0.0;
  double time = 0.0;
  float bpm = 0.0f, barPhase = 0.0f;
  bool recording = false;
  size_t problems = 0;
  std::string passTimes;
};

// Edits the value in place and flags it in s.changed; nothing is sent to the plugin from here.
// Play sends flagged values on the next pass of its loop, so an edit shows one frame later.
void DrawWidget(PlayState& s, size_t i) {
  const PanelWidget& w = s.widgets[i];
  WidgetValue& v = s.values[i];
  // The index serves as the ID scope; without it the "R" buttons, which share one label, would be
  // the same item to ImGui.
  ImGui::PushID(static_cast<int>(i));
  if (w.kind != WidgetKind::ReadOnly) {
    if (ImGui::SmallButton("R")) {
      v.number = w.defaultValue;
      s.changed[i] = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("reset %s", w.Shown().c_str());
    ImGui::SameLine();
  }
  bool edited = false;
  switch (w.kind) {
    case WidgetKind::Slider:
      edited = ImGui::SliderFloat(w.Shown().c_str(), &v.number, w.min, w.max, "%.3f");
      break;
    case WidgetKind::Integer: {
      int n = static_cast<int>(std::lround(v.number));
      // The limits are rounded inwards so the slider stays within the range: 0.5 to 3.5 offers 1
      // to 3.
      edited = ImGui::SliderInt(w.Shown().c_str(), &n, static_cast<int>(std::ceil(w.min)),
                                static_cast<int>(std::floor(w.max)));
      // The rounded number is stored on each draw, but it reaches the plugin just after an edit.
      v.number = static_cast<float>(n);
      break;
    }
    case WidgetKind::Checkbox: {
      bool on = v.number != 0.0f;
      edited = ImGui::Checkbox(w.Shown().c_str(), &on);
      v.number = on ? 1.0f : 0.0f;
      break;
    }
    case WidgetKind::Options: {
      // The stored number is an element's value, not its position, so it is first turned into a
      // position in labels. The two arrays run in parallel.
      int chosen = w.OptionIndex(v.number);
      if (ImGui::BeginCombo(w.Shown().c_str(), w.labels[static_cast<size_t>(chosen)].c_str())) {
        for (size_t e = 0; e < w.labels.size(); ++e)
          if (ImGui::Selectable(w.labels[e].c_str(), static_cast<int>(e) == chosen)) {
            // The element's own value is stored: with the labels Low and High and the values 0 and
            // 10, choosing High stores 10.
            v.number = w.elementValues[e];
            edited = true;
          }
        ImGui::EndCombo();
      }
      break;
    }
    case WidgetKind::ReadOnly:
      if (w.CarriesText())
        ImGui::LabelText(w.Shown().c_str(), "%s", v.text.c_str());
      else
        ImGui::LabelText(w.Shown().c_str(), "%s  %g", ParamTypeName(w.type),
                         static_cast<double>(v.number));
      break;
  }
  if (edited) s.changed[i] = true;
  ImGui::PopID();
}

void DrawPanel(PlayState& s, const std::string& title, const std::string& pluginPath,
               const FrameStats& stats) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(std::min(kPanelWidth, display.x - 16), display.y - 16),
                           ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.75f);
  ImGui::Begin(title.c_str());
  ImGui::PushItemWidth(kPanelWidth * 0.45f);
  ImGui::Text("%.1f fps  %.1f ms/frame%s", stats.fps, stats.msPerFrame,
              s.paused ? "  paused" : "");
  ImGui::Text("time %.2f s  %.1f bpm  bar %.2f%s", stats.time, static_cast<double>(stats.bpm),
              static_cast<double>(stats.barPhase), stats.recording ? "  REC" : "");
  if (!stats.passTimes.empty()) ImGui::TextWrapped("%s", stats.passTimes.c_str());
  if (stats.problems)
    ImGui::TextColored(ImVec4(1, 0.4f, 0.3f, 1), "%zu host-state problems (see stderr)",
                       stats.problems);
  if (!s.message.empty()) ImGui::TextWrapped("%s", s.message.c_str());
  ImGui::Checkbox("checkerboard", &s.checkerboard);
  if (!s.checkerboard) {
    ImGui::SameLine();
    ImGui::ColorEdit3("background", s.background, ImGuiColorEditFlags_NoInputs);
  }
  if (ImGui::Button("Reset all")) {
    for (size_t i = 0; i < s.widgets.size(); ++i)
      if (s.widgets[i].kind != WidgetKind::ReadOnly) {
        s.values[i].number = s.widgets[i].defaultValue;
        s.changed[i] = true;
      }
  }
  ImGui::SameLine();
  if (ImGui::Button("Copy --set line")) {
    s.commandLine = RenderCommandLine(pluginPath, s.widgets, s.values);
    ImGui::SetClipboardText(s.commandLine.c_str());
    std::printf("%s\n", s.commandLine.c_str());
    std::fflush(stdout);
  }
  if (!s.commandLine.empty()) ImGui::TextWrapped("%s", s.commandLine.c_str());
  ImGui::Separator();
  // A group is a collapsing header, open at first; a group whose parameters
  // are all hidden shows no header. Headers have IDs of their own, apart from
  // the panel's buttons, whatever a plugin names its groups.
  ImGui::PushID("groups");
  for (const PanelSection& section : s.sections) {
    const bool anyVisible = std::any_of(section.widgets.begin(), section.widgets.end(),
                                        [&](size_t i) { return s.widgets[i].visible; });
    if (!anyVisible) continue;
    if (!section.group.empty() &&
        !ImGui::CollapsingHeader(section.group.c_str(), ImGuiTreeNodeFlags_DefaultOpen))
      continue;
    for (size_t i : section.widgets)
      if (s.widgets[i].visible) DrawWidget(s, i);
  }
  ImGui::PopID();
  ImGui::PopItemWidth();
  ImGui::End();
}

// The window's picture as shown (rows top first, opaque).
Image ReadWindow(int width, int height) {
  Image image(width, height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Reads the back buffer, so the call must come before glfwSwapBuffers, after which its content
  // is undefined.
  glReadBuffer(GL_BACK);
  // RGBA rows are multiples of four bytes, so GL's default pack alignment adds no padding between
  // them.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  FlipRows(image);
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

bool SetValue(HostInstance& host, const PanelWidget& w, const WidgetValue& v) {
  // For a text parameter the struct holds a pointer into v.text, so v must stay alive and
  // unchanged during the call.
  SetParameterStruct s{w.index, w.CarriesText() ? FFMixedFromPointer(v.text.c_str())
                                                : FFMixedFromFloat(v.number)};
  return host.Call(FF_SET_PARAMETER, &s).UIntValue == FF_SUCCESS;
}

WidgetValue GetValue(HostInstance& host, const PanelWidget& w) {
  WidgetValue v;
  // A text parameter answers with a pointer, which is copied into the string at once; a null one
  // leaves the text empty.
  const FFMixed m = host.Call(FF_GET_PARAMETER, w.index);
  if (!w.CarriesText())
    v.number = FFMixedToFloat(m);
  else if (m.PointerValue)
    v.text = static_cast<const char*>(m.PointerValue);
  return v;
}

// Takes the plugin's parameter events and reads again what they name.
void TakeParamEvents(HostInstance& host, const PanelCall& call, PlayState& s) {
  // The exchange has two steps: a call without an array asks for the number of events, and a
  // second call fills the array made for them.
  GetParamEventsStruct ask{0, nullptr};
  if (host.Call(FF_GET_PARAM_EVENTS, &ask).UIntValue != FF_SUCCESS || ask.numEvents == 0 ||
      ask.numEvents == FF_FAIL)
    return;
  // The cap bounds the allocation whatever count the plugin reports.
  std::vector<ParamEventStruct> events(std::min<FFUInt32>(ask.numEvents, 4096));
  ask.numEvents = static_cast<FFUInt32>(events.size());
  ask.events = events.data();
  if (host.Call(FF_GET_PARAM_EVENTS, &ask).UIntValue != FF_SUCCESS) return;
  // The plugin writes the count back, so the loop is also bounded by the array's real size.
  for (size_t e = 0; e < ask.numEvents && e < events.size(); ++e) {
    const FFUInt32 index = events[e].ParameterNumber;
    // The parameter number is used directly as a position in widgets, so one beyond the list is
    // passed over.
    if (index >= s.widgets.size()) continue;
    ReadChangeableParts(call, events[e].eventFlags, &s.widgets[index]);
    // The new value goes to the panel without being flagged as changed, so it is not sent straight
    // back to the plugin.
    if (events[e].eventFlags & FF_EVENT_FLAG_VALUE) s.values[index] = GetValue(host, s.widgets[index]);
  }
}

// Made right after glfwInit succeeds, so each later return from RunPlay destroys the window and
// then shuts GLFW down, in that order.
struct Window {
  GLFWwindow* handle = nullptr;
  ~Window() {
    if (handle) glfwDestroyWindow(handle);
    glfwTerminate();
  }
};

// The exit code of a run ended by SIGINT or SIGTERM, as a shell reports Ctrl-C.
constexpr int kInterrupted = 130;

// What the rest of a --frames run's render line needs to draw the
// screenshot's picture: its size and time (the same number of frames on the
// same step), and the input and backdrop it was drawn from.
std::string ReproducingOptions(const PlayOptions& o, int width, int height) {
  std::string line = " --size " + std::to_string(width) + "x" + std::to_string(height) +
                     " --fps " + NumberText(1.0 / kFrameStep) + " --frames " +
                     std::to_string(o.frames) + " --write last";
  if (o.bpm != 120.0f) line += " --bpm " + NumberText(o.bpm);
  if (o.input != "builtin") line += " --input " + ShellWord(o.input);
  if (o.inputPremultiplied) line += " --premultiplied";
  if (!o.checkerboard) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "%02x%02x%02x",
                  static_cast<unsigned>(std::lround(o.background[0] * 255.0f)),
                  static_cast<unsigned>(std::lround(o.background[1] * 255.0f)),
                  static_cast<unsigned>(std::lround(o.background[2] * 255.0f)));
    line += std::string(" --background ") + colour;
  }
  return line;
}

// When the display goes away, Xlib calls its I/O error handler and then
// ends the process; whatever destructors would have done is done here.
struct LostDisplay {
  std::function<void()> finishRecording;  // set while a window plays
  std::function<void()> tidy;             // scratch files and empty folders
} g_lostDisplay;

extern "C" int OnDisplayLost(void*) {
  static bool handling = false;
  if (!handling) {
    handling = true;
    std::fprintf(stderr, "fxhost play: the display went away (its X server ended)%s\n",
                 g_lostDisplay.finishRecording ? "; finishing what was recorded" : "");
    std::fflush(stderr);
    if (g_lostDisplay.finishRecording) g_lostDisplay.finishRecording();
    if (g_lostDisplay.tidy) g_lostDisplay.tidy();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(StopRequested() ? kInterrupted : 1);
}

// GLFW reaches X through Xlib, already loaded with it: the handler is set
// there, without linking Xlib for this one call.
void CatchLostDisplay() {
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(OnDisplayLost);
  dlclose(xlib);
}

// GLFW reports errors through a callback, so the last text is kept here for RunPlay to add to its
// message.
std::string g_glfwError;
void OnGlfwError(int, const char* description) { g_glfwError = description ? description : ""; }

// Everything with GL objects lives in here, so it is gone before the window.
int Play(GLFWwindow* window, const PluginLibrary& plugin, const PlayOptions& o,
         const std::vector<std::pair<size_t, WidgetValue>>& sets, PlayState& s,
         LiveInput& input, const std::string& title) {
  int fbWidth = 0, fbHeight = 0;
  glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
  input.Resize(o, fbWidth, fbHeight);
  HostInstance host(plugin);
  std::string error;
  if (!host.Instantiate(static_cast<unsigned>(fbWidth), static_cast<unsigned>(fbHeight), &error))
    return host.HostObjectsFailed()
               ? Fail("cannot draw in a " + std::to_string(fbWidth) + "x" +
                      std::to_string(fbHeight) + " window: " + error)
               : Fail("cannot instantiate the plugin: " + error, 1);
  // Display names and visibility are the instance's to answer.
  const PanelCall call = [&](FFUInt32 code, FFMixed in) { return host.Call(code, in); };
  for (PanelWidget& w : s.widgets) {
    ReadChangeableParts(call, FF_EVENT_FLAG_DISPLAY_NAME | FF_EVENT_FLAG_VISIBILITY, &w);
    s.values.push_back(GetValue(host, w));
  }
  s.changed.assign(s.widgets.size(), false);
  for (const auto& [i, value] : sets) {
    s.values[i] = value;
    s.changed[i] = true;
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::StyleColorsDark();
  glfwSetWindowUserPointer(window, &s);
  glfwSetKeyCallback(window, OnKey);  // before the backend, which chains it
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 410 core");
  glfwSetWindowTitle(window, title.c_str());
  glfwShowWindow(window);

  StderrTap passTimes;
  if (std::getenv("FX_PASS_TIMES")) passTimes.Start("passes ms:");
  Recorder recorder;
  auto startRecording = [&](const std::string& path, int w, int h) {
    std::string why;
    if (recorder.Start(path, w, h, &why)) {
      s.message = "recording " + path;
      // H.264 in yuv420p takes even sides only.
      if (w % 2 != 0 || h % 2 != 0)
        std::fprintf(stderr, "fxhost play: %s will be %dx%d, the window is %dx%d: an odd side "
                     "gets a black edge (H.264 takes even sides only)\n",
                     path.c_str(), w + w % 2, h + h % 2, w, h);
    }
    else
      s.message = "cannot record: " + why;
    if (o.frames == 0) std::printf("%s\n", s.message.c_str());
  };
  auto stopRecording = [&]() {
    double rate = 0.0;
    std::string why;
    if (recorder.Stop(&rate, &why)) {
      char text[64];
      std::snprintf(text, sizeof text, " at %.2f fps", rate);
      s.message = "recorded " + recorder.Path() + text;
      std::printf("%s\n", s.message.c_str());
      return true;
    }
    s.message = why;
    std::fprintf(stderr, "fxhost play: %s\n", why.c_str());
    return false;
  };
  // The X server may end before this process does (Ctrl-C at a terminal
  // reaches xvfb-run's server too): the recording is finished from what was
  // recorded, without the window.
  g_lostDisplay.finishRecording = [&] {
    if (recorder.IsRecording()) stopRecording();
  };
  struct ForgetRecorder {
    ~ForgetRecorder() { g_lostDisplay.finishRecording = nullptr; }
  } forgetRecorder;
  int status = 0;
  if (!o.record.empty()) {
    startRecording(o.record, fbWidth, fbHeight);
    if (!recorder.IsRecording()) status = Fail(s.message, 1);
  }

  InputTexture texture;
  Image frame;
  TapTempo tempo(o.bpm);
  FrameStats stats;
  double hostTime = 0.0;
  auto last = std::chrono::steady_clock::now();
  bool takeScreenshot = false;
  for (int i = 0; status == 0 && !glfwWindowShouldClose(window) && !StopRequested(); ++i) {
    glfwPollEvents();
    const auto now = std::chrono::steady_clock::now();
    const double interval = std::chrono::duration<double>(now - last).count();
    last = now;
    if (i > 0) {
      stats.msPerFrame = stats.msPerFrame == 0.0 ? interval * 1000.0
                                                 : 0.9 * stats.msPerFrame + 100.0 * interval;
      stats.fps = stats.msPerFrame > 0.0 ? 1000.0 / stats.msPerFrame : 0.0;
    }
    bool step = false;
    for (int key : s.keys) {
      switch (key) {
        case GLFW_KEY_ESCAPE: glfwSetWindowShouldClose(window, GLFW_TRUE); break;
        case GLFW_KEY_SPACE: s.paused = !s.paused; break;
        case GLFW_KEY_RIGHT: s.paused = step = true; break;
        case GLFW_KEY_S: takeScreenshot = true; break;
        case GLFW_KEY_T: tempo.Tap(hostTime); break;
        case GLFW_KEY_F:
          ToggleFullscreen(window, s);
          s.showPanel = !s.fullscreen;
          break;
        case GLFW_KEY_R:
          if (recorder.IsRecording())
            stopRecording();
          else
            startRecording(StampedName(".mp4"), fbWidth, fbHeight);
          break;
        default: break;
      }
    }
    s.keys.clear();
    if (o.frames > 0)
      hostTime = i * kFrameStep;
    else if (step)
      hostTime += kFrameStep;
    else if (!s.paused && i > 0)
      hostTime += interval;

    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    if (w <= 0 || h <= 0) {  // minimised
      glfwWaitEventsTimeout(0.1);
      continue;
    }
    const bool resized = w != fbWidth || h != fbHeight;
    if (resized) {
      fbWidth = w;
      fbHeight = h;
      host.Resize(static_cast<unsigned>(w), static_cast<unsigned>(h));
      input.Resize(o, w, h);
      if (recorder.IsRecording() && (recorder.Width() != w || recorder.Height() != h)) {
        stopRecording();
        s.message += " (stopped: the window changed size)";
      }
    }

    if (!s.paused || step || resized || i == 0 || o.frames > 0) {
      if (!input.Frame(hostTime, &frame, &error)) {
        status = Fail(error, 1);
        break;
      }
      const std::string note = input.TakeNote();
      for (size_t start = 0, end = 0; !note.empty() && start <= note.size(); start = end + 1) {
        end = note.find('\n', start);
        if (end == std::string::npos) end = note.size();
        std::fprintf(stderr, "fxhost play: %s\n", note.substr(start, end - start).c_str());
      }
      FlipRows(frame);
      if (!texture.Upload(frame.pixels.data(), static_cast<unsigned>(frame.width),
                          static_cast<unsigned>(frame.height), 0, 0, &error)) {
        status = Fail(error, 1);
        break;
      }
    }
    for (size_t p = 0; p < s.widgets.size(); ++p)
      if (s.changed[p]) {
        SetValue(host, s.widgets[p], s.values[p]);
        s.changed[p] = false;
      }
    stats.time = hostTime;
    stats.bpm = tempo.Bpm();
    stats.barPhase = tempo.BarPhase(hostTime);
    host.SetTime(hostTime);
    host.SetBeat(stats.bpm, stats.barPhase);
    if (!host.ProcessFrame(&texture)) {
      status = Fail("frame " + std::to_string(i) + " failed", 1);
      break;
    }
    TakeParamEvents(host, call, s);
    stats.recording = recorder.IsRecording();
    stats.problems = host.Problems().size();
    stats.passTimes = passTimes.LastLine();

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    DrawOutput(s, host.Framebuffer().Texture());
    if (s.showPanel && !o.hidePanel) DrawPanel(s, title, o.plugin, stats);
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbWidth, fbHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImDrawData* draw = ImGui::GetDrawData();
    // The background list comes first: the output alone, recorded without
    // the panel, then the panel over it.
    ImDrawData output = *draw;
    output.CmdListsCount = 1;
    ImGui_ImplOpenGL3_RenderDrawData(&output);
    if (recorder.IsRecording()) {
      const Image shown = ReadWindow(fbWidth, fbHeight);
      Image bottomUp = FlippedRows(shown);
      if (!recorder.Add(bottomUp.pixels.data(), &error)) {
        s.message = error;
        std::fprintf(stderr, "fxhost play: %s\n", error.c_str());
      }
    }
    ImDrawData panel = *draw;
    panel.CmdLists = draw->CmdLists + 1;
    panel.CmdListsCount = draw->CmdListsCount - 1;
    ImGui_ImplOpenGL3_RenderDrawData(&panel);

    const bool final = o.frames > 0 && i + 1 >= o.frames;
    if (takeScreenshot || (final && !o.screenshot.empty())) {
      const std::string path = final && !o.screenshot.empty() ? o.screenshot : StampedName(".png");
      std::string why;
      const Image shown = ReadWindow(fbWidth, fbHeight);
      // Whole or not at all, as render writes; its place was proved before
      // the window opened.
      const auto writeShown = [&](const std::string& temporary, std::string* e) {
        return WritePng(temporary, shown, e);
      };
      if (WriteWhole(path, writeShown, &why)) {
        s.message = "saved " + path;
        if (o.frames == 0) std::printf("%s\n", s.message.c_str());
      } else {
        s.message = why;
        std::fprintf(stderr, "fxhost play: %s\n", why.c_str());
        // The place, not the plugin, failed (a full disk).
        if (final) status = 2;
      }
      takeScreenshot = false;
    }
    glfwSwapBuffers(window);
    if (final) break;
  }
  // A recording that could not be written whole is removed and said: exit 2,
  // as for render's videos.
  if (recorder.IsRecording() && !stopRecording()) status = 2;
  if (o.frames > 0 && status == 0 && o.dumpPanel) {
    std::fputs(DescribePanel(s.widgets).c_str(), stdout);
  } else if (o.frames > 0 && status == 0) {
    // The settings as the plugin holds them after the run, read back through
    // plugMain, as the panel's copy button gives them.
    for (size_t p = 0; p < s.widgets.size(); ++p) s.values[p] = GetValue(host, s.widgets[p]);
    std::printf("%s\n", (RenderCommandLine(o.plugin, s.widgets, s.values) +
                         ReproducingOptions(o, fbWidth, fbHeight))
                            .c_str());
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  texture.Release();
  host.Deinstantiate();
  passTimes.Stop();
  const auto& problems = host.Problems();
  for (size_t p = 0; p < problems.size() && p < 10; ++p)
    std::fprintf(stderr, "fxhost play: %s\n", problems[p].c_str());
  if (problems.size() > 10)
    std::fprintf(stderr, "fxhost play: ... %zu more host-state problems\n", problems.size() - 10);
  if (!problems.empty()) return 1;
  return status == 0 && StopRequested() ? kInterrupted : status;
}

}  // namespace

int RunPlay(int argc, char** argv) {
  if (argc == 0) {
    std::fputs(kPlayUsage, stderr);
    return 2;
  }
  PlayOptions o;
  std::string error;
  if (!ParsePlayOptions(argc, argv, &o, &error)) return Fail(error);
  // --frames runs repeat like renders: the plugin follows the host's time.
  if (o.frames > 0) SetEnvironment("FX_DEMO_CLOCK", "1");

  PluginLibrary plugin;
  if (!plugin.Load(o.plugin, &error)) return Fail(error);
  const PluginInfoStruct* info = plugin.Initialise();
  if (!info || info->PluginType != FF_EFFECT)
    return Fail("'" + o.plugin + "' is not an FFGL effect plugin");
  PlayState s;
  s.widgets = ReadPanel(plugin);
  s.sections = PanelSections(s.widgets);
  s.checkerboard = o.checkerboard;
  for (int c = 0; c < 3; ++c) s.background[c] = o.background[c];
  std::vector<std::pair<size_t, WidgetValue>> sets;
  for (const auto& [name, text] : o.sets) {
    const PanelWidget* w = FindWidget(s.widgets, name);
    if (!w) {
      std::vector<std::string> names;
      for (const PanelWidget& candidate : s.widgets) names.push_back(candidate.name);
      return Fail(WithClosest("unknown parameter '" + name + "'", name, names, false));
    }
    WidgetValue value;
    if (!ParseWidgetValue(*w, text, &value, &error)) return Fail(error);
    sets.emplace_back(w->index, value);
  }
  if (o.dumpPanel && o.frames == 0) {
    std::printf("%s  \"%s\"  %zu parameters\n", PluginId(*info).c_str(),
                PluginName(*info).c_str(), s.widgets.size());
    std::fputs(DescribePanel(s.widgets).c_str(), stdout);
    plugin.Call(FF_DEINITIALISE, 0u);
    return 0;
  }

  // Ctrl-C or a kill ends the loop like Esc, so a recording is still written;
  // caught from here, before any folder is made or a video input decoded
  // beside the output, so that those are taken away again too.
  CatchStopSignals();
  // The screenshot's and the recording's places are proved before the
  // window opens; folders made for them are taken away if nothing is written.
  std::vector<std::string> made;
  struct TidyFolders {
    const std::vector<std::string>& made;
    ~TidyFolders() { RemoveEmptyFolders(made); }
  } tidy{made};
  const bool fileInput = o.input != "builtin" && CameraDevice(o.input).empty();
  for (const auto& [option, file] :
       {std::make_pair("--screenshot", o.screenshot), std::make_pair("--record", o.record)}) {
    if (file.empty()) continue;
    const Overlap overlap = fileInput ? OutputOverlap(o.input, file, false) : Overlap::None;
    if (overlap != Overlap::None)
      return Fail(std::string(option) + " " + file + " " + OverlapWords(overlap) + " the input " +
                  o.input + ": it would be written over; write somewhere else");
    if (!PrepareOutput(file, &made, &error)) return Fail(error);
  }

  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string noDisplay =
      "no display to open a window on; use 'fxhost render' for files, or run under xvfb-run";
  if ((!display || !*display) && (!wayland || !*wayland)) return Fail(noDisplay);

  // Option settings as the run starts, for the note on an input with no
  // transparent pixel.
  std::vector<OptionSetting> options;
  for (const PanelWidget& w : s.widgets) {
    if (w.kind != WidgetKind::Options || w.labels.empty()) continue;
    float value = w.defaultValue;
    for (const auto& [index, set] : sets)
      if (index == w.index) value = set.number;
    options.push_back({w.Shown(), w.labels, w.labels[static_cast<size_t>(w.OptionIndex(value))]});
  }
  LiveInput input;
  // Decoded frames go where the run writes: beside its recording or
  // screenshot, else in the current folder, where R and S write.
  const std::string scratchBeside =
      !o.record.empty() ? o.record : !o.screenshot.empty() ? o.screenshot : "fxhost-play";
  const bool opened = input.Open(o, scratchBeside, OpaqueInputNote(options), &error);
  if (StopRequested()) return Fail("interrupted while reading " + o.input, kInterrupted);
  if (!opened) return Fail(error);
  g_lostDisplay.tidy = [&] {
    input.RemoveScratch();
    RemoveEmptyFolders(made);
  };
  struct ForgetTidy {
    ~ForgetTidy() { g_lostDisplay.tidy = nullptr; }
  } forgetTidy;

  // A recording writes into a closed pipe when ffmpeg fails; that is
  // reported, not fatal.
  signal(SIGPIPE, SIG_IGN);
  glfwSetErrorCallback(OnGlfwError);
  if (!glfwInit()) return Fail(noDisplay);
  CatchLostDisplay();
  Window window;
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once the plugin is instantiated
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  window.handle = glfwCreateWindow(o.width, o.height, "fxhost play", nullptr, nullptr);
  if (!window.handle) return Fail("cannot open a GL 4.1 core window: " + g_glfwError, 1);
  glfwMakeContextCurrent(window.handle);
  // Paced by the display when there is one; --frames runs as fast as it can.
  glfwSwapInterval(o.frames > 0 ? 0 : 1);
  if (!LoadGLEntryPoints(&error)) return Fail(error, 1);
  const int status =
      Play(window.handle, plugin, o, sets, s, input, "fxhost play: " + PluginName(*info));
  plugin.Call(FF_DEINITIALISE, 0u);
  return status;
}

}  // namespace fxhost
