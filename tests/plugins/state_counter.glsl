
// A frame counter kept in the state. The state is RGBA16F, so counts stay
// exact up to 2048. Naming inertia in the code keeps the framework's generic
// inertia stage out, so every pixel reads the state where it was written.
const float inertia = 0.0;

vec4 fxState(vec2 uv)
{
  vec4 previous = stateAt(uv);
  float sequence = stateIter == 0 ? 1.0 : previous.g * 10.0 + float(stateIter + 1);
  return vec4(previous.r + 1.0, sequence, 0.0, 0.0);
}

void main()
{
  vec2 uv = i_uv / maxUV;
  vec4 s = stateAt(uv);
  if (uv.y > 0.75) {
    fragColor = vec4(stateDt * 1000.0 / 255.0, 0.0, 0.0, 1.0);
    return;
  }
  fragColor = vec4(mod(s.r, 256.0) / 255.0, floor(s.r / 256.0) / 255.0, s.g / 255.0, 1.0);
}
