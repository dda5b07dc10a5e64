// Parameter objects of the kit: one per host parameter, in registration order.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace ffglqs {

class Param {
 public:
  virtual ~Param() = default;

  const std::string& GetName() const { return name; }
  const std::string& GetDisplayName() const { return displayName; }
  void SetDisplayName(std::string text) { displayName = std::move(text); }
  // The section a host shows the parameter in (code 50); empty for none.
  const std::string& GetGroup() const { return group; }
  void SetGroup(std::string text) { group = std::move(text); }
  FFUInt32 GetType() const { return type; }

  float GetValue() const { return value; }
  float GetDefault() const { return defaultValue; }
  virtual float GetMin() const { return 0.0f; }
  virtual float GetMax() const { return 1.0f; }

  // Stores a host value: NaN or infinity is refused (false, old value kept);
  // anything else is clamped into the range, since hosts round.
  bool SetValue(float v);
  void ResetToDefault() { value = defaultValue; }

  // Short text for the host's display (code 7).
  virtual std::string DisplayText() const;

 protected:
  Param(std::string paramName, FFUInt32 paramType, float defaultVal);

 private:
  std::string name;
  std::string displayName;
  std::string group;
  FFUInt32 type;
  float defaultValue;
  float value;
};

struct Range {
  float min;
  float max;
};

class ParamRange : public Param {
 public:
  static std::shared_ptr<ParamRange> Create(std::string paramName, float paramDefault, Range r);
  ParamRange(std::string paramName, float paramDefault, Range r);
  float GetMin() const override { return range.min; }
  float GetMax() const override { return range.max; }

 private:
  Range range;
};

class ParamOption : public Param {
 public:
  struct Option {
    std::string name;
    float value;
  };
  // `defaultOption` is the index of the default label; the value of an option
  // parameter (and its uniform) is the selected index.
  static std::shared_ptr<ParamOption> Create(std::string paramName, std::vector<Option> opts,
                                             unsigned defaultOption);
  ParamOption(std::string paramName, std::vector<Option> opts, unsigned defaultOption);

  float GetMin() const override { return 0.0f; }
  float GetMax() const override;
  size_t GetNumOptions() const { return options.size(); }
  const Option& GetOption(size_t i) const { return options[i]; }
  // Index of the current value, rounded and kept inside the label list.
  size_t GetSelectedIndex() const;
  std::string DisplayText() const override;

 private:
  std::vector<Option> options;
};

}  // namespace ffglqs
