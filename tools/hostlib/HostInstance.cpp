/*
 * Plays the host's side of a plugin: makes the framebuffers it draws into, sends it function
 * codes, and records what the calls do to the GL state. Instantiate builds the host objects and
 * obtains the instance id that Call then passes along; setters, ProcessFrame and Deinstantiate go
 * through Call to CheckedCall, which applies the host's state, calls the plugin, compares and
 * restores. Parameter names are read outside those checks. Findings gather in problems, while
 * lastCall describes the latest checked call.
 */
#include "tools/hostlib/HostInstance.h"

#include <cstdio>
#include <cstring>

#include "tools/hostlib/GLDebug.h"

namespace fxhost {

HostGLSetup HostGLSetup::Busy() {
  HostGLSetup setup;
  setup.viewportX = 7;
  setup.viewportY = 5;
  setup.ownVertexArray = true;
  setup.separateReadFramebuffer = true;
  setup.frameNamesNoFramebuffer = true;
  setup.clearColor[0] = 0.2f;
  setup.clearColor[1] = 0.4f;
  setup.clearColor[2] = 0.6f;
  setup.clearColor[3] = 0.8f;
  return setup;
}

// The Busy() setup reads "viewport origin 7,5, own vertex array, separate read framebuffer,
// HostFBO 0 in the frame structure, clear colour 0.2,0.4,0.6,0.8". Options that are off add
// nothing, and text past 199 characters is cut.
std::string HostGLSetup::Describe() const {
  char text[200];
  std::snprintf(text, sizeof text,
                "viewport origin %u,%u%s%s%s, clear colour %g,%g,%g,%g", viewportX, viewportY,
                ownVertexArray ? ", own vertex array" : "",
                separateReadFramebuffer ? ", separate read framebuffer" : "",
                frameNamesNoFramebuffer ? ", HostFBO 0 in the frame structure" : "",
                static_cast<double>(clearColor[0]), static_cast<double>(clearColor[1]),
                static_cast<double>(clearColor[2]), static_cast<double>(clearColor[3]));
  return text;
}

std::string FunctionName(FFUInt32 code) {
  switch (code) {
    case FF_GET_INFO: return "get info (0)";
    case FF_DEINITIALISE: return "deinitialise (2)";
    case FF_GET_NUM_PARAMETERS: return "parameter count (4)";
    case FF_GET_PARAMETER_NAME: return "parameter name (5)";
    case FF_GET_PARAMETER_DEFAULT: return "parameter default (6)";
    case FF_GET_PARAMETER_DISPLAY: return "parameter display (7)";
    case FF_SET_PARAMETER: return "set parameter (8)";
    case FF_GET_PARAMETER: return "get parameter (9)";
    case FF_GET_PLUGIN_CAPS: return "capability (10)";
    case FF_GET_INPUT_STATUS: return "input status (16)";
    case FF_PROCESS_OPENGL: return "process frame (17)";
    case FF_INSTANTIATE_GL: return "instantiate (18)";
    case FF_DEINSTANTIATE_GL: return "deinstantiate (19)";
    case FF_SET_TIME: return "set time (20)";
    case FF_CONNECT: return "connect (21)";
    case FF_DISCONNECT: return "disconnect (22)";
    case FF_RESIZE: return "resize (23)";
    case FF_SET_BEATINFO: return "set beat (38)";
    case FF_SET_HOSTINFO: return "set host info (39)";
    case FF_GET_PARAM_DISPLAY_NAME: return "parameter display name (51)";
    default: return "code " + std::to_string(code);
  }
}

HostInstance::HostInstance(const PluginLibrary& library, HostGLSetup hostSetup)
    : plugin(library), setup(hostSetup) {}

// Runs while the host's framebuffers still exist, since members are destroyed after this body; the
// closing call binds them. The context must be current.
HostInstance::~HostInstance() {
  if (IsLive()) Deinstantiate();
}

bool HostInstance::MakeHostObjects(unsigned width, unsigned height, std::string* error) {
  hostObjectsFailed = true;
  // The drawing area gets a border on all four sides: 1920x1080 with an origin of 7,5 needs
  // 1934x1090.
  if (!framebuffer.Create(width + 2 * setup.viewportX, height + 2 * setup.viewportY, error))
    return false;
  viewportWidth = width;
  viewportHeight = height;
  // Nothing reads from it; it only has to be a framebuffer other than the
  // one drawn into.
  if (setup.separateReadFramebuffer && !readFramebuffer.IsValid() &&
      !readFramebuffer.Create(1, 1, error))
    return false;
  if (setup.ownVertexArray && !vertexArray) {
    vertexArray = GLObject::VertexArray();
    arrayBuffer = GLObject::Buffer();
    GLint savedBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &savedBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer.Get());
    const float vertices[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(savedBuffer));
  }
  hostObjectsFailed = false;
  return true;
}

// Sets found items only. Reset items are left as they are, so CheckedCall can report those the
// host hands over off default.
void HostInstance::ApplyFoundState() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer.Name());
  glBindFramebuffer(GL_READ_FRAMEBUFFER,
                    readFramebuffer.IsValid() ? readFramebuffer.Name() : framebuffer.Name());
  const FFGLViewportStruct v = Viewport();
  glViewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width),
             static_cast<GLsizei>(v.height));
  glBindVertexArray(vertexArray.Get());
  glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer.Get());
  glClearColor(setup.clearColor[0], setup.clearColor[1], setup.clearColor[2],
               setup.clearColor[3]);
}

// The order decides who gets the blame: errors already pending are taken before the call and
// marked "before", the plugin's before the second capture. A plugin that leaves blending on adds
// "process frame (17): state: blend: off -> on".
FFMixed HostInstance::CheckedCall(FFUInt32 code, FFMixed input, FFInstanceID instance) {
  const std::string callName = FunctionName(code);
  ApplyFoundState();
  WatchGLErrors();
  for (const std::string& e : TakeGLErrors())
    problems.push_back("before " + callName + ": host GL error: " + e);
  // The baseline is what the context really holds, so a reset item the host left off default is
  // charged to the host and not counted as the plugin's change.
  const GLStateSnapshot before = CaptureGLState();
  for (const std::string& item : ResetItemsOffDefault(before))
    problems.push_back("before " + callName + ": host hands over " + item);

  lastCall = CallReport{};
  lastCall.code = code;
  lastCall.result = plugin.Call(code, input, instance);

  lastCall.glErrors = TakeGLErrors();
  lastCall.stateChanges = CompareGLState(before, CaptureGLState());
  for (const std::string& e : lastCall.glErrors)
    problems.push_back(callName + ": GL error: " + e);
  for (const std::string& item : lastCall.stateChanges)
    problems.push_back(callName + ": state: " + item);
  // Puts the state back once the changes are recorded, so one call's leftovers are not blamed on
  // the next.
  if (!lastCall.stateChanges.empty()) ApplyGLState(before);
  return lastCall.result;
}

FFMixed HostInstance::Call(FFUInt32 code, FFMixed input) { return CheckedCall(code, input, id); }

bool HostInstance::Instantiate(unsigned width, unsigned height, std::string* error) {
  // The old instance is ended before the framebuffer is remade, so its last call still finds the
  // one it was drawing into.
  if (IsLive()) Deinstantiate();
  if (!MakeHostObjects(width, height, error)) return false;
  // Gives the size with origin 0,0, while the viewport set in GL starts at the setup's origin;
  // under Busy() the two differ.
  const FFGLViewportStruct viewport{0, 0, width, height};
  const FFMixed result = CheckedCall(FF_INSTANTIATE_GL, FFMixedFromPointer(&viewport), nullptr);
  // Hosts compare the id with the failure code widened to a pointer; some
  // also test NULL.
  if (result.PointerValue == nullptr ||
      reinterpret_cast<uintptr_t>(result.PointerValue) == uintptr_t{FF_FAIL}) {
    if (error) *error = "instantiate (18) answered failure";
    return false;
  }
  // Has to come before ReadParameterNames, which passes id when asking for display names.
  id = result.PointerValue;
  ReadParameterNames();
  return true;
}

bool HostInstance::Deinstantiate() {
  if (!IsLive()) return false;
  const FFUInt32 result = Call(FF_DEINSTANTIATE_GL, 0u).UIntValue;
  id = nullptr;
  return result == FF_SUCCESS;
}

void HostInstance::ReadParameterNames() {
  // Names cost no GL, so they bypass the checks.
  paramNames.clear();
  const FFUInt32 count = plugin.Call(FF_GET_NUM_PARAMETERS, 0u).UIntValue;
  // One entry is pushed per index even when the plugin gives no name, so a position in paramNames
  // is the parameter's number; FindParameter relies on that. A failed count leaves the list empty.
  for (FFUInt32 i = 0; count != FF_FAIL && i < count; ++i) {
    ParamName entry;
    if (auto* name = static_cast<const char*>(plugin.Call(FF_GET_PARAMETER_NAME, i).PointerValue))
      entry.name = name;
    char shown[64] = {0};
    // Offers 63 of the 64 zeroed bytes, so a plugin that keeps to the limit leaves a zero to end
    // the text.
    GetStringStruct s{i, shown, sizeof shown - 1};
    if (plugin.Call(FF_GET_PARAM_DISPLAY_NAME, &s, id).UIntValue == FF_SUCCESS)
      entry.displayName = shown;
    paramNames.push_back(std::move(entry));
  }
}

// All names are tried before any display name: if parameter 0 displays Speed and parameter 1 is
// named Speed, the answer is 1. Among duplicates the lowest index wins.
std::optional<FFUInt32> HostInstance::FindParameter(std::string_view nameOrDisplayName) const {
  for (size_t i = 0; i < paramNames.size(); ++i)
    if (paramNames[i].name == nameOrDisplayName) return static_cast<FFUInt32>(i);
  for (size_t i = 0; i < paramNames.size(); ++i)
    if (paramNames[i].displayName == nameOrDisplayName) return static_cast<FFUInt32>(i);
  return std::nullopt;
}

bool HostInstance::Resize(unsigned width, unsigned height) {
  // The framebuffer is remade first so that Call already binds the new one for the plugin; if that
  // fails, the plugin is not called.
  if (!MakeHostObjects(width, height, nullptr)) return false;
  const FFGLViewportStruct viewport{0, 0, width, height};
  return Call(FF_RESIZE, &viewport).UIntValue == FF_SUCCESS;
}

bool HostInstance::SetTime(double seconds) {
  return Call(FF_SET_TIME, &seconds).UIntValue == FF_SUCCESS;
}

bool HostInstance::SetBeat(float bpm, float barPhase) {
  const SetBeatinfoStruct beat{bpm, barPhase};
  return Call(FF_SET_BEATINFO, &beat).UIntValue == FF_SUCCESS;
}

bool HostInstance::SetParameter(FFUInt32 index, float value) {
  const SetParameterStruct s{index, FFMixedFromFloat(value)};
  return Call(FF_SET_PARAMETER, &s).UIntValue == FF_SUCCESS;
}

bool HostInstance::SetParameter(std::string_view name, float value) {
  const std::optional<FFUInt32> index = FindParameter(name);
  return index && SetParameter(*index, value);
}

float HostInstance::GetParameter(FFUInt32 index) {
  return FFMixedToFloat(Call(FF_GET_PARAMETER, index));
}

std::optional<std::string> HostInstance::DisplayText(FFUInt32 index) {
  const auto* text = static_cast<const char*>(Call(FF_GET_PARAMETER_DISPLAY, index).PointerValue);
  if (!text) return std::nullopt;
  // Copied at once, so the result does not depend on how long the plugin keeps its buffer.
  return std::string(text);
}

bool HostInstance::ProcessFrame(const InputTexture* input) {
  // These locals are passed by address and last until Call returns. Without an input the frame
  // keeps a count of 0 and a null list.
  FFGLTextureStruct texture{};
  FFGLTextureStruct* textures[1] = {&texture};
  // Only the structure says 0 in that case: ApplyFoundState still binds the framebuffer, and a
  // plugin can find it by asking GL for the draw binding.
  ProcessOpenGLStruct frame{0, nullptr, setup.frameNamesNoFramebuffer ? 0u : framebuffer.Name()};
  if (input) {
    texture = input->Description();
    frame.numInputTextures = 1;
    frame.inputTextures = textures;
  }
  return Call(FF_PROCESS_OPENGL, &frame).UIntValue == FF_SUCCESS;
}

FFGLViewportStruct HostInstance::Viewport() const {
  return FFGLViewportStruct{setup.viewportX, setup.viewportY, viewportWidth, viewportHeight};
}

// Cuts off the border added in MakeHostObjects, so a 1920x1080 instance yields 8294400 bytes
// whatever the origin.
std::vector<uint8_t> HostInstance::ReadOutput(std::string* error) const {
  const FFGLViewportStruct v = Viewport();
  return framebuffer.ReadPixels(static_cast<int>(v.x), static_cast<int>(v.y),
                                static_cast<int>(v.width), static_cast<int>(v.height), error);
}

}  // namespace fxhost
