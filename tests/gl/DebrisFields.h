// The material fields each debris program reads, as uniforms of the same
// names: the simulation's and the render's share of the table's columns.
#pragma once
#include "debris/DebrisMaterials.h"

namespace debristest {

struct Field {
  const char* name;
  float fx::DebrisMaterial::*value;
};

using M = fx::DebrisMaterial;

// mCollide is left out: the program gets it times the Collide control.
inline const Field kSimulationFields[] = {
    {"mG", &M::mG},           {"mTau", &M::mTau},       {"mInherit", &M::mInherit},
    {"mPop", &M::mPop},       {"mSpin", &M::mSpin},     {"mLife", &M::mLife},
    {"mSizeMin", &M::mSizeMin}, {"mSizeMax", &M::mSizeMax}, {"mSpawn", &M::mSpawn},
    {"mDrip", &M::mDrip},     {"mTurb", &M::mTurb},     {"mSizeBy", &M::mSizeBy},
    {"mRest", &M::mRest},     {"mFric", &M::mFric}};

// mShape is left out: each shape has its own render program.
inline const Field kRenderFields[] = {
    {"mLife", &M::mLife},         {"mStretch", &M::mStretch}, {"mExpand", &M::mExpand},
    {"mTwinkle", &M::mTwinkle},   {"mAdditive", &M::mAdditive}, {"mQuant", &M::mQuant},
    {"mFlutA", &M::mFlutA},       {"mFlutW", &M::mFlutW}};

}  // namespace debristest
