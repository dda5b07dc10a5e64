// An instance as the host sees it: GL life cycle, frames, time, parameters.
#pragma once
#include <string>

#include "ffgl/FFGLPluginManager.h"

class CFFGLPlugin : public CFFGLPluginManager {
 public:
  CFFGLPlugin();
  ~CFFGLPlugin() override;

  // GL initialisation with the host's viewport; failure releases whatever it made.
  virtual FFUInt32 InitGL(const FFGLViewportStruct* viewport);
  virtual FFUInt32 DeInitGL();

  // Parameter display text (code 7). The pointer stays valid until the next call.
  virtual const char* GetParameterDisplay(FFUInt32 index);
  virtual FFUInt32 SetFloatParameter(FFUInt32 index, float value);
  virtual FFUInt32 SetTextParameter(FFUInt32 index, const char* text);
  virtual float GetFloatParameter(FFUInt32 index);
  virtual const char* GetTextParameter(FFUInt32 index);

  virtual FFUInt32 ProcessOpenGL(ProcessOpenGLStruct* pGL);

  virtual FFUInt32 SetTime(double seconds);
  virtual void SetBeatInfo(float bpm, float barPhase);
  virtual void SetHostInfo(const char* name, const char* version);
  virtual void SetSampleRate(FFUInt32 rate);

  // Pending parameter events (code 46): none are raised by this kit.
  virtual FFUInt32 GetParamEvents(GetParamEventsStruct* events);
  virtual FFUInt32 GetInputStatus(FFUInt32 index);
  virtual FFUInt32 Connect();
  virtual FFUInt32 Disconnect();
  virtual FFUInt32 Resize(const FFGLViewportStruct* viewport);

  const FFGLViewportStruct& GetViewport() const { return currentViewport; }
  double GetHostTime() const { return hostTime; }
  float GetBpm() const { return bpm; }
  float GetBarPhase() const { return barPhase; }

 protected:
  FFGLViewportStruct currentViewport{0, 0, 0, 0};
  double hostTime = 0.0;
  float bpm = 120.0f;
  float barPhase = 0.0f;

 private:
  std::string displayText;
  std::string hostName;
  std::string hostVersion;
  FFUInt32 sampleRate = 0;
};
