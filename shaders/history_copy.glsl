#version 410 core
// History capture copy: the visible image of the frame input over
// 0..1 of the slot.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main() { fragColor = texture(inputTexture, uv * maxUV); }
