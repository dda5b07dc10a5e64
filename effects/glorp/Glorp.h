// The gel effect: the performer coated in animated, glossy gel.
#pragma once
#include "framework/FXBase.h"

class Glorp : public fx::FXBase {
 public:
  Glorp();
  ~Glorp() override;

 protected:
  bool GetTileRules(const fx::FrameParams& frame, fx::TileRules* rules) const override;
};
