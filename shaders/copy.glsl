#version 410 core
// Upscale copy: a bilinear stretch of the working-resolution image to the
// host viewport.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;

void main() { fragColor = texture(src, uv); }
