/*
 * Gives the default answers to host calls. Viewport, time, tempo and host details are kept in
 * members for later use, while parameter calls look up their object by index and leave range
 * checks to it. Drawing and text parameters fail here, so a plugin that supports them has to
 * override those methods.
 */
#include "ffgl/FFGLPlugin.h"

#include <cmath>

CFFGLPlugin::CFFGLPlugin() = default;
CFFGLPlugin::~CFFGLPlugin() = default;

FFUInt32 CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
  if (!viewport) return FF_FAIL;
  currentViewport = *viewport;
  return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::DeInitGL() { return FF_SUCCESS; }

const char* CFFGLPlugin::GetParameterDisplay(FFUInt32 index) {
  const ffglqs::Param* p = GetParam(index);
  if (!p) return nullptr;
  // The text lives in a member because a local string would be gone before the host reads the
  // returned pointer.
  displayText = p->DisplayText();
  // Hosts read at most 16 characters; the terminator follows them.
  if (displayText.size() > 16) displayText.resize(16);
  return displayText.c_str();
}

FFUInt32 CFFGLPlugin::SetFloatParameter(FFUInt32 index, float value) {
  ffglqs::Param* p = GetParam(index);
  // Text and file parameters take no number, so they are refused like an unknown index. Infinity
  // or NaN gets past this test and is refused by SetValue.
  if (!p || p->GetType() == FF_TYPE_TEXT || p->GetType() == FF_TYPE_FILE) return FF_FAIL;
  return p->SetValue(value) ? FF_SUCCESS : FF_FAIL;
}

FFUInt32 CFFGLPlugin::SetTextParameter(FFUInt32, const char*) { return FF_FAIL; }

float CFFGLPlugin::GetFloatParameter(FFUInt32 index) {
  const ffglqs::Param* p = GetParam(index);
  // An unknown index reads as 0, which looks the same as a parameter whose value is 0.
  return p ? p->GetValue() : 0.0f;
}

const char* CFFGLPlugin::GetTextParameter(FFUInt32) { return nullptr; }

FFUInt32 CFFGLPlugin::ProcessOpenGL(ProcessOpenGLStruct*) { return FF_FAIL; }

FFUInt32 CFFGLPlugin::SetTime(double seconds) {
  // A time that is not a number would poison every clock derived from it.
  if (!std::isfinite(seconds)) return FF_FAIL;
  hostTime = seconds;
  return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
  bpm = newBpm;
  barPhase = newBarPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
  // A std::string cannot be assigned from a null pointer, so null becomes empty text.
  hostName = name ? name : "";
  hostVersion = version ? version : "";
}

void CFFGLPlugin::SetSampleRate(FFUInt32 rate) { sampleRate = rate; }

FFUInt32 CFFGLPlugin::GetParamEvents(GetParamEventsStruct* events) {
  if (!events) return FF_FAIL;
  // Nothing in this kit raises events: with or without a buffer, none are
  // pending and none are written.
  events->numEvents = 0;
  return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::GetInputStatus(FFUInt32 index) {
  // With a maximum of 2, indices 0 and 1 report in use whether or not a texture is connected; with
  // 0, even index 0 gets FF_FAIL.
  return index < GetMaxInputs() ? FFUInt32{FF_INPUT_IN_USE} : FFUInt32{FF_FAIL};
}

FFUInt32 CFFGLPlugin::Connect() { return FF_SUCCESS; }
FFUInt32 CFFGLPlugin::Disconnect() { return FF_SUCCESS; }

FFUInt32 CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
  if (!viewport) return FF_FAIL;
  currentViewport = *viewport;
  return FF_SUCCESS;
}
