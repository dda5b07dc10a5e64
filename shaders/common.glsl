// ---- QivFX common
uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;
vec2 inertiaD(vec2 uv) { return texture(physField, clamp(uv, 0.0, 1.0)).ba; }
vec2 inertiaP(vec2 uv) { return inertiaD(uv) * Inertia; }
vec4 preAt(vec2 uv) { return texture(preTex, clamp(uv, 0.0, 1.0)); }
// ---- end common
