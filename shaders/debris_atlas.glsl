#version 410 core
// Debris atlas: a 12 x 8 grid of 32 x 32 tiles, one per piece. A piece born
// this frame gets a square of the effect around its birth point. Drawn with
// debris_atlas_vertex.glsl, one instance a piece, over the born pieces'
// tiles only: every other tile keeps its picture.
in vec2 loc;       // -1 .. 1 across the tile
flat in vec3 cut;  // the birth point and the piece's size
out vec4 fragColor;

uniform sampler2D fxTex;
uniform float aspect;

void main() { fragColor = sceneAt(fxTex, cut.xy + loc * cut.z * vec2(1.0 / aspect, 1.0)); }
