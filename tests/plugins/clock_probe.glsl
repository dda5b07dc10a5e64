// The clock uniforms as a pass sees them. Naming inertia in the code keeps
// the framework's generic inertia stage out.
const float inertia = 0.0;

vec4 clocks(vec2 uv)
{
  if (uv.x < 0.5) return vec4(time, deltaTime, float(frame), beatClock);
  return vec4(resolution, 0.0, 0.0);
}

vec4 fxPre(vec2 uv) { return clocks(uv); }

vec4 fxState(vec2 uv) { return clocks(uv); }

void main()
{
  vec2 uv = i_uv / maxUV;
  fragColor = srcPM(uv);
  // Never true; keeps the clock uniforms in the main program for tests that
  // read them back from it.
  if (maxUV.x < 0.0) fragColor = clocks(uv) + vec4(resolution, 0.0, 0.0);
}
