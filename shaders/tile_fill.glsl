#version 410 core
// The value of a pass where its tile map says it has nothing to draw; drawn
// with the tiled vertex stage.
in vec2 i_uv;
out vec4 fragColor;
uniform vec4 fillColour;

void main() { fragColor = fillColour; }
