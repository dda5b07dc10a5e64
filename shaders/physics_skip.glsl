#version 410 core
// What the physics step writes where everything it reads is zero.
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 physOut;

void main()
{
  springOut = vec4(0.0);
  physOut = vec4(0.0);
}
