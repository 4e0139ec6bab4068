// GL entry points, the wrappers and loading an image file into a texture,
// against a real context (Mesa under a private X server).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "host/hx_gl.h"

#include <GLFW/glfw3.h>

#include "host/hx_game.h"
#include "host/platform/hx_platform.h"
#include "tests/runtime/rt_fixture.h"
#include "tests/support/gl_window.h"
#include "tests/support/temp_dir.h"

namespace {

// Resets every window hint to its default before marking the window hidden, so hints set by
// earlier window creation do not carry over. The 64 x 64 window exists only for its context;
// glfwCreateWindow returns null on failure, which the caller asserts on.
GLFWwindow *MakeWindow() {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    return glfwCreateWindow(64, 64, "test_gl", nullptr, nullptr);
}

// Tint, every element of Weights and Extra all feed colour, so none of them is dropped as inactive
// at link. That is why the program reports exactly the two active uniforms counted later, while
// the undeclared name "Unused" has no location.
const char *kVertexShader =
    "attribute vec4 Position;\n"
    "attribute vec2 Extra;\n"
    "uniform vec4 Tint;\n"
    "uniform float Weights[3];\n"
    "varying vec4 colour;\n"
    "void main() {\n"
    "    colour = Tint * (Weights[0] + Weights[1] + Weights[2]) + vec4(Extra, 0.0, 0.0);\n"
    "    gl_Position = Position;\n"
    "}\n";
const char *kFragmentShader =
    "varying vec4 colour;\n"
    "void main() { gl_FragColor = colour; }\n";

// The fixture's helpers mix raw calls through gl_EntryPoints with the gl_ wrappers, so each test
// reaches GL through the same table it inspects.
class GlTest : public GlWindowTest<> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlWindowTest::SetUp());
        // Runs only after the base set-up, since the base can stop the test with a fatal failure
        // first; this resets the globals, such as gl_QueryInts, which a later test expects to
        // start as sixteen zeros.
        gl_InitGlobals();
    }

    // Does not check the compile status, so a shader that fails to compile can still be returned;
    // callers read GL_COMPILE_STATUS themselves.
    static GLuint Compile(GLenum type, const char *source) {
        GLuint shader = gl_EntryPoints.glCreateShader(type);
        gl_ShaderSource(shader, String(source));
        gl_EntryPoints.glCompileShader(shader);
        return shader;
    }
    // The getter wrapper writes into Array storage, so one element is made to receive the single
    // value.
    static int ShaderParam(GLuint shader, GLenum parameter) {
        Array<int> v(1);
        gl_GetShaderiv(shader, parameter, v);
        return v[0];
    }
    static int ProgramParam(GLuint program, GLenum parameter) {
        Array<int> v(1);
        gl_GetProgramiv(program, parameter, v);
        return v[0];
    }
    // Starts at -1 so that a query which writes nothing cannot be mistaken for the binding of name
    // 0.
    static int Integer(GLenum parameter) {
        GLint v = -1;
        glGetIntegerv(parameter, &v);
        return v;
    }

    // The test program, linked with attribute Extra at location 3.
    GLuint vs = 0, fs = 0, program = 0;
    // Compiles both shaders, checks each one, then attaches and links, storing the names in vs, fs
    // and program for the test to use.
    void BuildProgram() {
        vs = Compile(GL_VERTEX_SHADER, kVertexShader);
        fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
        ASSERT_EQ(ShaderParam(vs, GL_COMPILE_STATUS), GL_TRUE) << U8(gl_GetShaderInfoLog(vs));
        ASSERT_EQ(ShaderParam(fs, GL_COMPILE_STATUS), GL_TRUE) << U8(gl_GetShaderInfoLog(fs));
        program = gl_EntryPoints.glCreateProgram();
        gl_EntryPoints.glAttachShader(program, vs);
        gl_EntryPoints.glAttachShader(program, fs);
        // GL applies attribute bindings when the program is linked, so this must come before
        // glLinkProgram for gl_GetAttribLocation to answer 3 for Extra.
        gl_BindAttribLocation(program, 3, String(u"Extra"));
        gl_EntryPoints.glLinkProgram(program);
        ASSERT_EQ(ProgramParam(program, GL_LINK_STATUS), GL_TRUE) << U8(gl_GetProgramInfoLog(program));
    }

    // Keeps only the low byte of each unit, for gtest messages; a unit of 0xFFE9, for example,
    // becomes the single byte 0xE9.
    static std::string U8(const String &s) {
        std::string out;
        for (int i = 0; i < s.Length(); ++i) out += static_cast<char>(s[i] & 0xFF);
        return out;
    }
};

// Makes a collector-managed c_DataBuffer of the vector's size and copies the bytes in; the copy is
// skipped for an empty vector, whose data() may be null.
c_DataBuffer *Bytes(std::vector<unsigned char> bytes) {
    c_DataBuffer *b = gc_New<c_DataBuffer>()->m_new(static_cast<int>(bytes.size()));
    if (!bytes.empty()) std::memcpy(b->data, bytes.data(), bytes.size());
    return b;
}

// Copies the buffer's length bytes out so that they can be compared as a std::vector.
std::vector<unsigned char> Contents(const c_DataBuffer *b) { return {b->data, b->data + b->length}; }

// ---------------------------------------------------------------------------
// The table.

TEST_F(GlTest, TableIsFilledInOrderAndRefilledForANewWindow) {
    // Every slot must be non-null and must equal the platform's lookup of the name at the same
    // index, which ties the table's slot order to gl_EntryPointNames.
    auto values = gl_EntryPointValues();
    for (int i = 0; i < gl_EntryPointCount; ++i) {
        EXPECT_NE(values[i], nullptr) << gl_EntryPointNames[i];
        EXPECT_EQ(values[i], platform_GLProcAddress(gl_EntryPointNames[i])) << gl_EntryPointNames[i];
    }
    // Positions 1, 14, 50 and 97 of the list.
    EXPECT_STREQ(gl_EntryPointNames[0], "glActiveTexture");
    EXPECT_STREQ(gl_EntryPointNames[13], "glClearDepthf");
    EXPECT_STREQ(gl_EntryPointNames[49], "glGetUniformLocation");
    EXPECT_STREQ(gl_EntryPointNames[96], "glVertexAttribPointer");
    // The named members must sit at the slots of their names (glBindBuffer at slot 3,
    // glVertexAttribPointer at slot 96), so the struct's member order has to follow the names
    // list.
    EXPECT_EQ(reinterpret_cast<void *>(gl_EntryPoints.glBindBuffer), values[3]);
    EXPECT_EQ(reinterpret_cast<void *>(gl_EntryPoints.glVertexAttribPointer), values[96]);

    // A second window: the table is overwritten in full from its context.
    gl_EntryPoints = {};
    // Value-initialising the table nulls every member; reading every slot back as null shows that
    // gl_EntryPointValues spans the whole struct.
    for (void *p : gl_EntryPointValues()) ASSERT_EQ(p, nullptr);
    GLFWwindow *second = MakeWindow();
    ASSERT_NE(second, nullptr);
    glfwMakeContextCurrent(second);
    // The loader fetches from whichever context is current, so the second window's context is made
    // current first.
    gl_LoadEntryPoints();
    for (void *p : gl_EntryPointValues()) EXPECT_NE(p, nullptr);
    EXPECT_TRUE(gl_CheckRequiredEntryPoints());
    glfwDestroyWindow(second);
    // The fixture's own context becomes current again and the table is reloaded from it, so later
    // calls no longer point into the destroyed window's context.
    glfwMakeContextCurrent(window);
    gl_LoadEntryPoints();
}

TEST_F(GlTest, MissingRequiredEntryAndVersionAreReported) {
    // The table is global, so it is copied here and restored after the fields are nulled.
    const gl_EntryPointTable saved = gl_EntryPoints;
    const char *missing = nullptr;
    EXPECT_TRUE(gl_CheckRequiredEntryPoints(&missing));
    EXPECT_EQ(missing, nullptr);

    gl_EntryPoints.glClearDepthf = nullptr;  // fetched, never called
    EXPECT_TRUE(gl_CheckRequiredEntryPoints());
    // glUseProgram lies later in the table than glBindBuffer, so nulling both shows which missing
    // entry the check names.
    gl_EntryPoints.glUseProgram = nullptr;
    gl_EntryPoints.glBindBuffer = nullptr;
    EXPECT_FALSE(gl_CheckRequiredEntryPoints(&missing));
    EXPECT_STREQ(missing, "glBindBuffer");  // the first in table order
    // The out-parameter is optional; without it the check still returns false.
    EXPECT_FALSE(gl_CheckRequiredEntryPoints());
    gl_EntryPoints = saved;

    // atoi reads the leading digits of the version string, so a string starting "4.5" gives a
    // major of 4.
    std::string version = U8(gl_GetString(GL_VERSION));
    ASSERT_FALSE(version.empty());
    const int major = std::atoi(version.c_str());
    // gl_HasVersion is true for versions at or below the context's own; with a 4.5 context, (4, 0)
    // holds, while (5, 0) and (4, 1000) do not.
    EXPECT_TRUE(gl_HasVersion(2, 0)) << version;
    EXPECT_TRUE(gl_HasVersion(1, 5));
    EXPECT_TRUE(gl_HasVersion(major, 0));
    EXPECT_FALSE(gl_HasVersion(major + 1, 0));
    EXPECT_FALSE(gl_HasVersion(major, 1000));
}

// ---------------------------------------------------------------------------
// Strings in and out.

TEST_F(GlTest, InfoLogsAndSourcesAreStrings) {
    // A shader with no source and a program never linked have neither log nor source, and the
    // wrappers turn that into an empty String.
    GLuint fresh = gl_EntryPoints.glCreateShader(GL_VERTEX_SHADER);
    GLuint freshProgram = gl_EntryPoints.glCreateProgram();
    EXPECT_TRUE(gl_GetShaderInfoLog(fresh).Empty());
    EXPECT_TRUE(gl_GetShaderSource(fresh).Empty());
    EXPECT_TRUE(gl_GetProgramInfoLog(freshProgram).Empty());
    EXPECT_TRUE(gl_GetShaderInfoLog(0xFFFFu).Empty());  // no such shader: GL writes nothing

    GLuint bad = Compile(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = nonsense; }\n");
    EXPECT_EQ(ShaderParam(bad, GL_COMPILE_STATUS), GL_FALSE);
    String log = gl_GetShaderInfoLog(bad);
    EXPECT_FALSE(log.Empty());
    // GL counts the terminating NUL in GL_INFO_LOG_LENGTH, so a reported 41 means 40 units of
    // text.
    EXPECT_EQ(log.Length(), ShaderParam(bad, GL_INFO_LOG_LENGTH) - 1) << "the text without its NUL";

    // Units go to GL as their low byte; bytes come back widened as signed
    // values, so 0xE9 (from 0xE9 or 0x1E9) returns as 0xFFE9.
    const char16_t sent[] = {'/', '/', ' ', 0xE9, 0x1E9, '\n', 'v', 'o', 'i', 'd', ' ', 'm', 'a', 'i', 'n', '(', ')', '{', '}', '\n'};
    // The expected text is the sent text with units 3 and 4 replaced.
    char16_t expected[sizeof sent / sizeof sent[0]];
    std::memcpy(expected, sent, sizeof sent);
    // Both 0xE9 and 0x1E9 reach GL as the byte 0xE9; read back as a signed char that is -23, which
    // as a 16-bit unit is 0xFFE9.
    expected[3] = expected[4] = 0xFFE9;
    const int n = static_cast<int>(sizeof sent / sizeof sent[0]);
    // The length is passed explicitly, so the array needs no terminator.
    gl_ShaderSource(fresh, String(sent, n));
    String back = gl_GetShaderSource(fresh);
    EXPECT_TRUE(back == String(expected, n)) << U8(back);
    EXPECT_EQ(back[3], 0xFFE9);

    EXPECT_FALSE(gl_GetString(GL_RENDERER).Empty());
    EXPECT_TRUE(gl_GetString(0x1234).Empty());  // an invalid name answers null

    gl_EntryPoints.glDeleteShader(fresh);
    gl_EntryPoints.glDeleteShader(bad);
    gl_EntryPoints.glDeleteProgram(freshProgram);
}

TEST_F(GlTest, ProgramLocationsAndActiveVariables) {
    BuildProgram();
    EXPECT_GE(gl_GetUniformLocation(program, String(u"Tint")), 0);
    // An undeclared name and the empty name both answer -1.
    EXPECT_EQ(gl_GetUniformLocation(program, String(u"Unused")), -1);
    EXPECT_EQ(gl_GetUniformLocation(program, String()), -1);
    EXPECT_EQ(gl_GetAttribLocation(program, String(u"Extra")), 3);
    EXPECT_EQ(gl_GetAttribLocation(program, String(u"Missing")), -1);

    // Find the uniforms by name; sizes and types come with them.
    const int uniforms = ProgramParam(program, GL_ACTIVE_UNIFORMS);
    // Weights counts as one active uniform of size 3, so Tint and Weights make two.
    ASSERT_EQ(uniforms, 2);
    int weights = -1;
    for (int i = 0; i < uniforms; ++i) {
        Array<int> size(1), type(1);
        Array<String> name(1);
        gl_GetActiveUniform(program, i, size, type, name);
        if (name[0] == String(u"Tint")) {
            EXPECT_EQ(size[0], 1);
            EXPECT_EQ(type[0], GL_FLOAT_VEC4);
        } else {
            // GL may report an array uniform's name with "[0]" appended, so only the prefix is
            // compared.
            EXPECT_TRUE(name[0].StartsWith(String(u"Weights"))) << U8(name[0]);
            EXPECT_EQ(size[0], 3);
            EXPECT_EQ(type[0], GL_FLOAT);
            weights = i;
        }
    }
    ASSERT_GE(weights, 0);
    // Without a name array the size and type are still filled.
    Array<int> size(2), type(1);
    size[1] = -7;
    gl_GetActiveUniform(program, weights, size, type, Array<String>());
    EXPECT_EQ(size[0], 3);
    EXPECT_EQ(size[1], -7);
    EXPECT_EQ(type[0], GL_FLOAT);
    // An index past the end leaves zeros and the empty name.
    Array<String> name(1);
    name[0] = String(u"stale");
    gl_GetActiveUniform(program, 99, size, type, name);
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(type[0], 0);
    EXPECT_TRUE(name[0].Empty());

    bool sawExtra = false;
    // Position is active too, so every attribute is listed and only Extra is checked.
    for (int i = 0; i < ProgramParam(program, GL_ACTIVE_ATTRIBUTES); ++i) {
        Array<int> asize(1), atype(1);
        Array<String> aname(1);
        gl_GetActiveAttrib(program, i, asize, atype, aname);
        if (aname[0] == String(u"Extra")) {
            sawExtra = true;
            EXPECT_EQ(atype[0], GL_FLOAT_VEC2);
            EXPECT_EQ(asize[0], 1);
        }
    }
    EXPECT_TRUE(sawExtra);
}

TEST_F(GlTest, AttachedShadersCopyNoMoreThanAskedFoundOrHeld) {
    const GLuint program = gl_EntryPoints.glCreateProgram();
    GLuint attached[3];
    for (GLuint &s : attached) {
        s = gl_EntryPoints.glCreateShader(GL_VERTEX_SHADER);
        gl_EntryPoints.glAttachShader(program, s);
    }
    // Names are compared as int because the destination Array<int> holds them that way.
    auto isAttached = [&](int name) {
        for (GLuint s : attached)
            if (name == static_cast<int>(s)) return true;
        return false;
    };
    // mostWanted is passed as the maximum count, arrayLength sizes the destination, and copied is
    // how many leading slots must receive attached names; every later slot must keep its -1.
    struct Case {
        int mostWanted, arrayLength, copied;
    } cases[] = {
        {5, 4, 3},  // only three are attached
        {5, 2, 2},  // the array holds two
        {2, 4, 2},  // two wanted
        {0, 4, 0},
        {-4, 4, 0},
        {5, 0, 0},
    };
    for (const Case &c : cases) {
        Array<int> count(1), shaders(c.arrayLength);
        for (int i = 0; i < c.arrayLength; ++i) shaders[i] = -1;
        gl_GetAttachedShaders(program, c.mostWanted, count, shaders);
        // The count is 3 in every case, even when fewer names are copied or the request is zero or
        // negative, so it reports how many shaders are attached, not how many were copied.
        EXPECT_EQ(count[0], 3);
        for (int i = 0; i < c.arrayLength; ++i) {
            if (i < c.copied)
                EXPECT_TRUE(isAttached(shaders[i])) << "wanted " << c.mostWanted << ", slot " << i;
            else
                EXPECT_EQ(shaders[i], -1) << "wanted " << c.mostWanted << ", slot " << i;
        }
    }
    Array<int> shaders(3);
    // An empty count array is accepted, and the three distinct names show that the copy still
    // happens.
    gl_GetAttachedShaders(program, 3, Array<int>(), shaders);  // no count array
    EXPECT_NE(shaders[0], shaders[1]);
    EXPECT_NE(shaders[1], shaders[2]);

    for (GLuint s : attached) gl_EntryPoints.glDeleteShader(s);
    gl_EntryPoints.glDeleteProgram(program);
}

// A driver that misreports: lengths and counts set by the test, text
// written without a terminating NUL.
struct FakeDriver {
    // What GetShaderiv answers for any parameter.
    static inline GLint reportedLength = 0;
    // What GetAttachedShaders reports as the count, whatever the room it was given.
    static inline GLsizei reportedCount = 0;
    // How many times the info-log text was asked for; reset before each length is tried.
    static inline int fetches = 0;

    static void APIENTRY GetShaderiv(GLuint, GLenum, GLint *v) { *v = reportedLength; }
    // Fills the whole block it is given with 'x' and claims all of it as written, with no NUL, so
    // only the wrapper's own block size limits the result.
    static void APIENTRY GetShaderInfoLog(GLuint, GLsizei size, GLsizei *written, GLchar *log) {
        ++fetches;
        std::memset(log, 'x', static_cast<size_t>(size));
        *written = size;
    }
    // Fills the entire name block with 'n' and claims all of it as written, so the wrapper's block
    // size alone decides the name's length.
    static void APIENTRY GetActiveUniform(GLuint, GLuint, GLsizei size, GLsizei *written, GLint *n, GLenum *type,
                                          GLchar *name) {
        std::memset(name, 'n', static_cast<size_t>(size));
        *written = size;
        *n = 1;
        *type = GL_FLOAT;
    }
    // Writes room names starting at 100 and answers reportedCount whatever room was given.
    static void APIENTRY GetAttachedShaders(GLuint, GLsizei room, GLsizei *count, GLuint *names) {
        for (GLsizei i = 0; i < room; ++i) names[i] = 100 + i;
        *count = reportedCount;
    }
};

TEST_F(GlTest, WrappersBoundWhatTheDriverReports) {
    const gl_EntryPointTable saved = gl_EntryPoints;
    // Only these four members are replaced; everything else keeps calling the real driver until
    // the table is restored at the end.
    gl_EntryPoints.glGetShaderiv = FakeDriver::GetShaderiv;
    gl_EntryPoints.glGetShaderInfoLog = FakeDriver::GetShaderInfoLog;
    gl_EntryPoints.glGetActiveUniform = FakeDriver::GetActiveUniform;
    gl_EntryPoints.glGetAttachedShaders = FakeDriver::GetAttachedShaders;

    // Lengths that cannot be a log give "" without asking for the text; a
    // log that fills its block unterminated is cut at the block's end.
    for (GLint length : {-5, 0, INT32_MAX}) {
        // Each length is tried on its own: -5 and 0 cannot hold any text, and INT32_MAX is refused
        // as well, all without the text being fetched.
        FakeDriver::reportedLength = length;
        FakeDriver::fetches = 0;
        EXPECT_TRUE(gl_GetShaderInfoLog(1).Empty()) << length;
        EXPECT_EQ(FakeDriver::fetches, 0) << length;
    }
    FakeDriver::reportedLength = 5;
    // The fake fills the 5-unit block with no NUL, and the result is all 5 units, "xxxxx", with
    // none dropped as if it were a terminator.
    EXPECT_TRUE(gl_GetShaderInfoLog(1) == String(u"xxxxx"));

    Array<String> name(1);
    gl_GetActiveUniform(1, 0, Array<int>(), Array<int>(), name);
    // Whatever block the wrapper hands over, the fake fills it completely; the name keeps 1023
    // units of it.
    EXPECT_EQ(name[0].Length(), 1023);

    // More names reported than the 32 fetched: no more than 32 are copied.
    FakeDriver::reportedCount = 40;
    Array<int> count(1), shaders(50);
    for (int i = 0; i < 50; ++i) shaders[i] = -1;
    // Room for 50 names is offered, but the fake is handed at most 32 slots and writes 100 to 131
    // into them, so shaders[31] is 131, shaders[32] keeps -1, and the reported 40 passes through
    // as the count.
    gl_GetAttachedShaders(1, 50, count, shaders);
    EXPECT_EQ(count[0], 40);
    EXPECT_EQ(shaders[31], 131);
    EXPECT_EQ(shaders[32], -1);

    // The real entry points return before any other test uses the table.
    gl_EntryPoints = saved;
}

// ---------------------------------------------------------------------------
// Arrays.

TEST_F(GlTest, UniformAndAttribArraysMustHoldWhatGlReads) {
    BuildProgram();
    gl_EntryPoints.glUseProgram(program);
    // glUseProgram comes first because the uniform setters act on the program in use.
    const GLint tint = gl_GetUniformLocation(program, String(u"Tint"));
    const GLint weights = gl_GetUniformLocation(program, String(u"Weights"));
    ASSERT_GE(weights, 0);

    gl_Uniform4fv(tint, 1, array_Of<float>({0.25f, 0.5f, 0.75f, 1.0f}));
    gl_Uniform4fv(tint, 1, array_Of<float>({9, 9, 9}));  // one short: not set
    Array<float> got(4);
    gl_GetUniformfv(program, tint, got);
    EXPECT_EQ(got[0], 0.25f);
    EXPECT_EQ(got[3], 1.0f);

    gl_Uniform1fv(weights, 3, array_Of<float>({1, 2, 3}));
    gl_Uniform1fv(weights, 3, array_Of<float>({7, 7}));  // two of three: not set
    Array<float> one(1);
    // The location of the third element reads back 3, so the two-value call did not overwrite it.
    gl_GetUniformfv(program, gl_GetUniformLocation(program, String(u"Weights[2]")), one);
    EXPECT_EQ(one[0], 3.0f);

    gl_VertexAttrib4fv(3, array_Of<float>({1, 2, 3, 4}));
    // Three values for a four-component attribute are refused, so the attribute keeps 1, 2, 3, 4.
    gl_VertexAttrib4fv(3, array_Of<float>({5, 5, 5}));
    Array<float> attrib(4), shortAttrib(3);
    for (int i = 0; i < 3; ++i) shortAttrib[i] = -1;
    gl_GetVertexAttribfv(3, GL_CURRENT_VERTEX_ATTRIB, attrib);
    gl_GetVertexAttribfv(3, GL_CURRENT_VERTEX_ATTRIB, shortAttrib);  // would write four
    EXPECT_EQ(attrib[0], 1.0f);
    EXPECT_EQ(attrib[3], 4.0f);
    // A -1 left in the first slot shows that the short getter was refused outright rather than
    // written in part.
    EXPECT_EQ(shortAttrib[0], -1.0f);

    // Getters with no storage write nothing (the shared empty array stays empty).
    gl_GetIntegerv(GL_VIEWPORT, Array<int>());
    gl_GetFloatv(GL_COLOR_CLEAR_VALUE, Array<float>());
    gl_GetUniformfv(program, tint, Array<float>());
    EXPECT_EQ(Array<int>().Length(), 0);
    EXPECT_EQ(Array<float>().Length(), 0);

    // 0.25, 0.125 and 0.5 are exact in binary floating point, so the values read back can be
    // compared with EXPECT_EQ.
    gl_ClearDepthf(0.25f);
    gl_DepthRangef(0.125f, 0.5f);
    Array<float> clear(1), range(2);
    gl_GetFloatv(GL_DEPTH_CLEAR_VALUE, clear);
    gl_GetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(clear[0], 0.25f);
    EXPECT_EQ(range[0], 0.125f);
    EXPECT_EQ(range[1], 0.5f);
    // The boolean getter fills an Array<bool>; depth writes are on by default.
    Array<bool> mask(1);
    gl_GetBooleanv(GL_DEPTH_WRITEMASK, mask);
    EXPECT_TRUE(mask[0]);
    // The default depth range comes back and the program is released, leaving the context as the
    // test found it.
    gl_DepthRangef(0.0f, 1.0f);
    gl_EntryPoints.glUseProgram(0);
}

// ---------------------------------------------------------------------------
// Saved bindings.

TEST_F(GlTest, PushesShareOneSavedBinding) {
    // The shared save slots are sixteen ints, and slot 0 holds the binding that each push saves.
    ASSERT_EQ(gl_QueryInts.Length(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gl_QueryInts[i], 0);
    gl_MarkGlobals();
    // After marking, the array's rep is no longer white, so a collection would keep it.
    EXPECT_FALSE(gc_IsWhite(gl_QueryInts->GetRep()));

    // Texture and framebuffer names come from separate name spaces and may coincide; making three
    // framebuffers gives fb a name other than a or b.
    const GLuint a = gl_CreateTexture(), b = gl_CreateTexture();
    GLuint fbs[3];
    for (GLuint &f : fbs) f = gl_CreateFramebuffer();
    const GLuint fb = fbs[2];
    ASSERT_NE(fb, a);
    ASSERT_NE(fb, b);

    // A push and its pop restore the binding.
    glBindTexture(GL_TEXTURE_2D, a);
    // Saves the current texture, a, into gl_QueryInts[0] and binds b.
    gl_PushTexture2d(b);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<int>(b));
    EXPECT_EQ(gl_QueryInts[0], static_cast<int>(a));
    gl_PopTexture2d();
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<int>(a));

    // Pushes do not nest: the framebuffer push overwrites the saved texture,
    // and the texture pop binds the framebuffer's name as a texture.
    gl_EntryPoints.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    // Both pushes write slot 0, so after the framebuffer push it holds fb and the texture's saved
    // name is gone.
    gl_PushTexture2d(b);
    gl_PushFramebuffer(0);
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    gl_PopTexture2d();
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<int>(fb));
    // Slot 0 still holds fb, so the framebuffer pop restores it.
    gl_PopFramebuffer();
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<int>(fb));

    gl_EntryPoints.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (GLuint f : fbs) gl_DeleteFramebuffer(f);
    gl_DeleteTexture(a);
    gl_DeleteTexture(b);
    // The texture pop bound fb's name as a texture, which makes a texture of that name, so it is
    // deleted as a texture too.
    gl_DeleteTexture(fb);
    EXPECT_EQ(glIsTexture(a), GL_FALSE);
    EXPECT_EQ(gl_EntryPoints.glIsFramebuffer(fb), GL_FALSE);
}

// ---------------------------------------------------------------------------
// Data buffers.

TEST_F(GlTest, BufferDataRoundTripsWithOffsets) {
    // Read-back is fetched by name through the platform and cast to the standard pointer type,
    // rather than taken from the table.
    auto getSubData = reinterpret_cast<PFNGLGETBUFFERSUBDATAPROC>(platform_GLProcAddress("glGetBufferSubData"));
    ASSERT_NE(getSubData, nullptr);
    const GLuint name = gl_CreateBuffer();
    gl_EntryPoints.glBindBuffer(GL_ARRAY_BUFFER, name);
    // Fills with 0xAA first so that bytes GL did not write would show; always reads the first 16.
    auto readBack = [&] {
        std::vector<unsigned char> bytes(16, 0xAA);
        getSubData(GL_ARRAY_BUFFER, 0, 16, bytes.data());
        return bytes;
    };
    Array<int> size(1);

    gl_BufferData(GL_ARRAY_BUFFER, 32, nullptr, GL_STATIC_DRAW);  // no data: storage only
    gl_GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, size);
    EXPECT_EQ(size[0], 32);

    // Sixteen zeros replace the 32-byte storage and give a known starting image.
    c_DataBuffer *zeros = Bytes(std::vector<unsigned char>(16, 0));
    gl_BufferData(GL_ARRAY_BUFFER, 16, zeros, GL_STATIC_DRAW);
    c_DataBuffer *src = Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    gl_BufferSubData(GL_ARRAY_BUFFER, 4, 3, src, 6);  // bytes 6, 7, 8 to 4..6
    gl_BufferSubData(GL_ARRAY_BUFFER, 12, 4, src, 6);  // 6..9: the last four bytes, exactly
    gl_BufferSubData(GL_ARRAY_BUFFER, 0, 0, src, 10);  // nothing from the very end
    // Bytes 0 to 3 and 7 to 11 are untouched and stay zero.
    EXPECT_EQ(readBack(), (std::vector<unsigned char>{0, 0, 0, 0, 6, 7, 8, 0, 0, 0, 0, 0, 6, 7, 8, 9}));

    // Requests the buffer cannot serve leave the GL buffer as it was.
    struct Case {
        const char *what;
        int size;
        c_DataBuffer *data;
        int offset;
    } refused[] = {
        {"past the end", 5, src, 6},
        {"offset beyond", 1, src, 11},
        {"negative offset", 2, src, -1},
        {"no buffer", 2, nullptr, 0},
        {"empty buffer", 2, gc_New<c_DataBuffer>()->m_new(), 0},
    };
    const std::vector<unsigned char> before = readBack();
    // 6 + 5 = 11 runs past the 10-byte source; offset 11 starts past it; a negative offset, a null
    // buffer and an empty one all have nothing to serve.
    for (const Case &c : refused) {
        gl_BufferSubData(GL_ARRAY_BUFFER, 4, c.size, c.data, c.offset);
        EXPECT_EQ(readBack(), before) << c.what;
    }
    gl_BufferData(GL_ARRAY_BUFFER, 11, src, GL_STATIC_DRAW);  // one more than it holds
    gl_GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, size);
    EXPECT_EQ(size[0], 16);
    gl_BufferData(GL_ARRAY_BUFFER, 10, src, GL_STATIC_DRAW);
    gl_GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, size);
    EXPECT_EQ(size[0], 10);

    gl_EntryPoints.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl_DeleteBuffer(name);
    EXPECT_EQ(gl_EntryPoints.glIsBuffer(name), GL_FALSE);
}

TEST_F(GlTest, TexturePixelsGoInAndOutAtBufferOffsets) {
    const GLuint tex = gl_CreateTexture();
    glBindTexture(GL_TEXTURE_2D, tex);
    // 2 x 2 RGBA pixels, then pixel (1, 1) replaced from offset 4 of another buffer.
    c_DataBuffer *pixels = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    gl_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    c_DataBuffer *patch = Bytes({0, 0, 0, 0, 90, 91, 92, 93});
    // Offset 4 of patch gives 90 to 93, which go to pixel (1, 1), bytes 12 to 15 of the image.
    gl_TexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch, 4);
    gl_TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, patch, 9);  // outside: nothing
    // A null buffer uploads nothing, so pixel (0, 0) keeps 1, 2, 3, 4.
    gl_TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0);
    const std::vector<unsigned char> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 90, 91, 92, 93};
    std::vector<unsigned char> got(16);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(got, expected);

    // Read the texture back through a framebuffer, 4 bytes into the buffer.
    const GLuint fb = gl_CreateFramebuffer();
    // The push binds fb and saves 0, which the pop at the end restores.
    gl_PushFramebuffer(fb);
    gl_EntryPoints.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ASSERT_EQ(gl_EntryPoints.glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    c_DataBuffer *out = Bytes(std::vector<unsigned char>(20, 0xEE));
    // The 2 x 2 RGBA read is 16 bytes, written from offset 4 of the 20-byte buffer.
    gl_ReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, out, 4);
    gl_ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out, -4);  // outside: nothing
    std::vector<unsigned char> read = Contents(out);
    // The 4 bytes ahead of the offset keep their 0xEE.
    EXPECT_EQ(std::vector<unsigned char>(read.begin(), read.begin() + 4), std::vector<unsigned char>(4, 0xEE));
    EXPECT_EQ(std::vector<unsigned char>(read.begin() + 4, read.end()), expected);

    // A texture made without data is allocated to its size.
    gl_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 4);

    gl_PopFramebuffer();
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    gl_DeleteFramebuffer(fb);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_DeleteTexture(tex);
}

// Pixel transfers refuse a buffer too short, from the offset on, for the
// rectangle as GL lays it out with the pixel-store state (rows padded to the
// alignment, the row length, skipped rows and pixels), and a rectangle whose
// size does not fit in 64 bits at all; one that holds it exactly serves.
// Integer formats go to and come from an integer texture.
TEST_F(GlTest, PixelTransfersRefuseBuffersShorterThanTheirRectangle) {
    const GLuint tex = gl_CreateTexture();
    glBindTexture(GL_TEXTURE_2D, tex);
    // Values 1 to 64 are all distinct from the 0xC0 and 0xEE fills, so any write shows.
    std::vector<unsigned char> start(4 * 4 * 4);
    for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<unsigned char>(i + 1);
    // Integer textures must be read with an integer format, so the format follows the flag.
    auto texels = [](bool integer) {
        std::vector<unsigned char> got(4 * 4 * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, integer ? GL_RGBA_INTEGER : GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        return got;
    };
    auto level = [](GLenum parameter) {
        GLint v = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &v);
        return v;
    };
    struct Store {
        int alignment, rowLength, skipRows, skipPixels;
    };
    // Sets unpack state for uploads and pack state for reads alike, so both directions lay the
    // rectangle out the same way.
    auto setStore = [](const Store &s) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, s.alignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, s.rowLength);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, s.skipRows);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, s.skipPixels);
        glPixelStorei(GL_PACK_ALIGNMENT, s.alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, s.rowLength);
        glPixelStorei(GL_PACK_SKIP_ROWS, s.skipRows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, s.skipPixels);
    };
    // tight4 is GL's default alignment of 4; tight1 packs rows with no padding.
    const Store tight4{4, 0, 0, 0}, tight1{1, 0, 0, 0};
    // length sizes the c_DataBuffer, offset is where the transfer starts, and served is whether it
    // should go through. With an alignment of 4, a 1 x 2 RGB rectangle has 3-byte rows padded to 4
    // but no padding after the last row, so it needs 4 + 3 = 7 bytes: 6 are refused and 7 serve.
    const struct Case {
        const char *what;
        int width, height;
        GLenum format, type;
        Store store;
        int length, offset;
        bool served;
    } cases[] = {
        {"2 x 2 RGBA in 16 bytes", 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, tight4, 16, 0, true},
        {"2 x 2 RGBA, 12 bytes after the offset", 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, tight4, 16, 4, false},
        {"2 x 2 RGBA, 16 bytes after the offset", 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, tight4, 20, 4, true},
        {"1 x 2 RGB, rows padded to 4 bytes", 1, 2, GL_RGB, GL_UNSIGNED_BYTE, tight4, 6, 0, false},
        {"1 x 2 RGB, padded rows in 7 bytes", 1, 2, GL_RGB, GL_UNSIGNED_BYTE, tight4, 7, 0, true},
        {"1 x 2 RGB, rows packed tight", 1, 2, GL_RGB, GL_UNSIGNED_BYTE, tight1, 6, 0, true},
        {"3 x 1 RGB, the last row unpadded", 3, 1, GL_RGB, GL_UNSIGNED_BYTE, tight4, 9, 0, true},
        {"2 x 2 RGBA in rows of 3 after a row and a pixel, in 36 bytes", 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, {4, 3, 1, 1},
         36, 0, true},
        {"2 x 2 RGBA in rows of 3 after a row and a pixel, in 35 bytes", 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, {4, 3, 1, 1},
         35, 0, false},
        {"1 x 1 RGBA after INT32_MAX skipped rows", 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, {4, 0, INT32_MAX, 0}, 16, 0,
         false},
        // 2^31 rows of 2^33 bytes: 2^64, nothing left of it in 64 bits.
        {"1 x 2 RGBA float in rows of 2^29 pixels after INT32_MAX rows", 1, 2, GL_RGBA, GL_FLOAT,
         {4, 1 << 29, INT32_MAX, 0}, 16, 0, false},
        // (2^30 - 1) rows of 2^33 bytes, then 2^29 pixels of 16: 2^63.
        {"the skipped rows and pixels reaching 2^63", 1, 1, GL_RGBA, GL_FLOAT, {4, 1 << 29, (1 << 30) - 1, 1 << 29},
         16, 0, false},
        {"2 x 2 GREEN_INTEGER, padded rows in 6 bytes", 2, 2, GL_GREEN_INTEGER, GL_UNSIGNED_BYTE, tight4, 6, 0, true},
        {"2 x 2 BLUE_INTEGER, padded rows in 6 bytes", 2, 2, GL_BLUE_INTEGER, GL_UNSIGNED_BYTE, tight4, 6, 0, true},
        {"2 x 2 ALPHA_INTEGER, padded rows in 6 bytes", 2, 2, GL_ALPHA_INTEGER, GL_UNSIGNED_BYTE, tight4, 6, 0, true},
        {"2 x 2 ALPHA_INTEGER in 5 bytes", 2, 2, GL_ALPHA_INTEGER, GL_UNSIGNED_BYTE, tight4, 5, 0, false},
        {"2 x 2 LUMINANCE_INTEGER, padded rows in 6 bytes", 2, 2, GL_LUMINANCE_INTEGER_EXT, GL_UNSIGNED_BYTE, tight4, 6,
         0, true},
        {"3 x 1 LUMINANCE_ALPHA_INTEGER in 6 bytes", 3, 1, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_BYTE, tight4, 6,
         0, true},
        {"1 x 1 ABGR in 4 bytes", 1, 1, GL_ABGR_EXT, GL_UNSIGNED_BYTE, tight4, 4, 0, true},
    };
    // Another worked layout: rows of 3 RGBA pixels are 12 bytes; skipping a row and a pixel starts
    // at 12 + 4 = 16, and the second row starts at 28 and ends at 36, so 36 bytes serve and 35 do
    // not.
    auto buffer = [](const Case &c, unsigned char fill) {
        return Bytes(std::vector<unsigned char>(static_cast<size_t>(c.length), fill));
    };
    // Clears every pending error flag so that the check at the end of each case sees only errors
    // from that case's calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool integer = c.format == GL_GREEN_INTEGER || c.format == GL_BLUE_INTEGER ||
                             c.format == GL_ALPHA_INTEGER || c.format == GL_LUMINANCE_INTEGER_EXT ||
                             c.format == GL_LUMINANCE_ALPHA_INTEGER_EXT;
        // Integer formats need an integer internal format to upload into and read from.
        const GLint internalFormat = integer ? GL_RGBA8UI : GL_RGBA;
        // The start image is uploaded with tight4 because start is a tightly packed 4 x 4; it is
        // read back to confirm, and only then does the case's layout apply.
        auto restart = [&] {
            setStore(tight4);
            glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 4, 4, 0, integer ? GL_RGBA_INTEGER : GL_RGBA,
                         GL_UNSIGNED_BYTE, start.data());
            ASSERT_EQ(texels(integer), start);
            setStore(c.store);
        };

        ASSERT_NO_FATAL_FAILURE(restart());
        // 0xC0 differs from every start value, so the image changes exactly when the upload was
        // served.
        gl_TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.width, c.height, c.format, c.type, buffer(c, 0xC0), c.offset);
        // The default layout returns before reading, so the whole image is read the same way in
        // every case.
        setStore(tight4);
        EXPECT_EQ(texels(integer) != start, c.served) << "gl_TexSubImage2D";

        // Reading back into a buffer: nothing of it is written when refused.
        ASSERT_NO_FATAL_FAILURE(restart());
        // A new framebuffer is made each case with tex attached as its colour, then popped and
        // deleted after the read.
        const GLuint fb = gl_CreateFramebuffer();
        gl_PushFramebuffer(fb);
        gl_EntryPoints.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        ASSERT_EQ(gl_EntryPoints.glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        c_DataBuffer *out = buffer(c, 0xEE);
        gl_ReadPixels(0, 0, c.width, c.height, c.format, c.type, out, c.offset);
        // The buffer starts as all 0xEE, and read pixels come from start values 1 to 64, so any
        // change in it means the read was served.
        EXPECT_EQ(Contents(out) != std::vector<unsigned char>(static_cast<size_t>(c.length), 0xEE), c.served)
            << "gl_ReadPixels";
        gl_PopFramebuffer();
        gl_DeleteFramebuffer(fb);

        // A new image takes no offset: only the cases from the block's start.
        if (c.offset == 0) {
            ASSERT_NO_FATAL_FAILURE(restart());
            gl_TexImage2D(GL_TEXTURE_2D, 0, internalFormat, c.width, c.height, 0, c.format, c.type, buffer(c, 0xC0));
            // A served upload gives the level the case's size; a refused one leaves it at 4 x 4.
            EXPECT_EQ(level(GL_TEXTURE_WIDTH) == c.width && level(GL_TEXTURE_HEIGHT) == c.height, c.served)
                << "gl_TexImage2D";
        }
        // Refused transfers must not reach GL, and served ones must be valid, so no error is
        // raised either way.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // A whole 4 x 4 image from 16 bytes: far too short for either upload.
    setStore(tight4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, start.data());
    c_DataBuffer *sixteen = Bytes(std::vector<unsigned char>(16, 0xC0));
    // A 4 x 4 RGBA rectangle needs 64 bytes, so 16 are refused and the image keeps start.
    gl_TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, sixteen, 0);
    EXPECT_EQ(texels(false), start);
    // An 8 x 8 image would need 256 bytes, so the level stays 4 wide.
    gl_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, sixteen);
    EXPECT_EQ(level(GL_TEXTURE_WIDTH), 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_DeleteTexture(tex);
}

// ---------------------------------------------------------------------------
// Image files.

TEST_F(GlTest, TexImage2DFromFileLoadsRgbaIntoTheBoundTexture) {
    HxZentrovaGame game;
    TempDir dir;
    const std::string path = dir.Join("rgb.png");
    // 3 x 2 RGB pixels: alpha becomes 255.
    const unsigned char rgb[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180};
    // Three channels with a row stride of 9 bytes; stbi_write_png returns 0 on failure.
    ASSERT_NE(stbi_write_png(path.c_str(), 3, 2, 3, rgb, 3 * 3), 0);

    const GLuint tex = gl_CreateTexture();
    glBindTexture(GL_TEXTURE_2D, tex);
    // The image's size comes from the file, 3 x 2 here; the wrapper uploads it into the texture
    // bound to the target given.
    gl_TexImage2DFromFile(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, String(path.c_str()));
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    std::vector<unsigned char> got(3 * 2 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    std::vector<unsigned char> expected;
    // Each RGB triple is followed by 255, so the first pixel is 10, 20, 30, 255.
    for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255});
    EXPECT_EQ(got, expected);

    // A missing file does nothing: a fresh texture stays without an image.
    const GLuint other = gl_CreateTexture();
    glBindTexture(GL_TEXTURE_2D, other);
    gl_TexImage2DFromFile(GL_TEXTURE_2D, 0, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, String((path + ".missing").c_str()));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    // w is reused, and the fresh texture's level 0 still has width 0.
    EXPECT_EQ(w, 0);

    glBindTexture(GL_TEXTURE_2D, 0);
    gl_DeleteTexture(tex);
    gl_DeleteTexture(other);
}

}  // namespace
