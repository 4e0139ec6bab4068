/*
 * Wraps OpenGL for the app layer: entry points are looked up by name into one table, and the
 * wrappers take the app's data buffers, arrays and Strings in place of raw pointers. Every wrapper
 * that hands GL a pointer into a data buffer first works out the bytes GL will touch there (for
 * pixels, from the current pixel-store state) and returns without calling GL when the block is too
 * short. Array arguments are checked for enough slots the same way, and Strings cross as C strings
 * in and through FromBytes out. The collected array gl_QueryInts is made by gl_InitGlobals and
 * marked by gl_MarkGlobals, and its first slot is the one saved binding shared by every push and
 * pop pair.
 */
#include "host/hx_gl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/hx_image.h"
#include "host/platform/hx_platform.h"

// Filled by gl_LoadEntryPoints with whatever platform_GLProcAddress returns for each name, so an
// entry may be null; the wrappers that call through this table need it loaded first.
gl_EntryPointTable gl_EntryPoints;
// Slot 0 holds the binding saved by the latest push; gl_MarkGlobals keeps the array alive across
// collector steps.
ArrayField<int> gl_QueryInts;

// In the order of GL_ENTRY_POINT_LIST, so name i belongs to value i of gl_EntryPointValues.
const char *const gl_EntryPointNames[gl_EntryPointCount] = {
#define GL_ENTRY_POINT_NAME(type, name) #name,
    GL_ENTRY_POINT_LIST(GL_ENTRY_POINT_NAME)
#undef GL_ENTRY_POINT_NAME
};

// Each entry is assigned from the platform lookup of its own name, so a second call reloads the
// whole table.
void gl_LoadEntryPoints() {
#define GL_ENTRY_POINT_LOAD(type, name) gl_EntryPoints.name = reinterpret_cast<type>(platform_GLProcAddress(#name));
    GL_ENTRY_POINT_LIST(GL_ENTRY_POINT_LOAD)
#undef GL_ENTRY_POINT_LOAD
}

// The entries as untyped pointers in list order, to be paired by index with gl_EntryPointNames.
std::array<void *, gl_EntryPointCount> gl_EntryPointValues() {
    return {
#define GL_ENTRY_POINT_VALUE(type, name) reinterpret_cast<void *>(gl_EntryPoints.name),
        GL_ENTRY_POINT_LIST(GL_ENTRY_POINT_VALUE)
#undef GL_ENTRY_POINT_VALUE
    };
}

// Stops at the first required entry that is null and reports its name through `missing` when
// given; the order of GL_REQUIRED_ENTRY_POINT_LIST decides which name that is.
bool gl_CheckRequiredEntryPoints(const char **missing) {
#define GL_ENTRY_POINT_CHECK(name)              \
    if (!gl_EntryPoints.name) {                 \
        if (missing) *missing = #name;          \
        return false;                           \
    }
    GL_REQUIRED_ENTRY_POINT_LIST(GL_ENTRY_POINT_CHECK)
#undef GL_ENTRY_POINT_CHECK
    return true;
}

// Reads the first number pair in GL_VERSION: "OpenGL ES 3.2 ..." skips to '3', giving 3 and 2, so
// (3, 0) passes and (3, 3) fails. A null string, as with no current context, gives false.
bool gl_HasVersion(int major, int minor) {
    const char *v = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    if (!v) return false;
    // "4.5 (Compatibility Profile) Mesa ..." or "OpenGL ES 3.2 ...".
    while (*v && (*v < '0' || *v > '9')) ++v;
    // A version string without any digit matches no version.
    if (!*v) return false;
    long have = 0, haveMinor = 0;
    // Accumulation stops once the value reaches 1000, so a long run of digits cannot overflow;
    // such a value exceeds any real major version.
    for (; *v >= '0' && *v <= '9' && have < 1000; ++v) have = have * 10 + (*v - '0');
    // Without a '.', the minor part counts as 0: "4 ..." meets (4, 0) but not (4, 1).
    if (*v == '.') {
        ++v;
        for (; *v >= '0' && *v <= '9' && haveMinor < 1000; ++v) haveMinor = haveMinor * 10 + (*v - '0');
    }
    return have > major || (have == major && haveMinor >= minor);
}

// Replaces any earlier array, so the saved binding starts again at 0.
void gl_InitGlobals() { gl_QueryInts = Array<int>(16); }

void gl_MarkGlobals() { gc_Enqueue(gl_QueryInts); }

namespace {

// The address `offset` bytes into the buffer's block, or null when there is
// no block or the offset lies outside it (the end itself is allowed).
const unsigned char *BlockAt(const c_DataBuffer *data, int offset) {
    // An offset equal to the length gives the end address; BytesFrom is then 0, so only zero-byte
    // work passes the callers' checks.
    if (!data || !data->data || offset < 0 || offset > data->length) return nullptr;
    return data->data + offset;
}

// Bytes left in the block from `offset` (the offset already checked).
int64_t BytesFrom(const c_DataBuffer *data, int offset) { return static_cast<int64_t>(data->length) - offset; }

// Multiplied in 64 bits so a large count cannot wrap: three vec4 values need 12 floats, and an
// array of 10 is refused.
bool Holds(int length, GLsizei count, int components) {
    return static_cast<int64_t>(count) * components <= length;
}

// The one saved binding. The globals initialiser makes the array; should a
// push run before it, the array is made here rather than written past.
int &SavedBinding() {
    if (gl_QueryInts.Length() < 1) gl_InitGlobals();
    return gl_QueryInts[0];
}

// The bytes up to the first NUL, each widened as a signed 8-bit value.
String FromBytes(const char *bytes) { return String(bytes); }

// A log or source whose length GL reports through `query`, fetched by
// `fetch` into a block of length + 1 bytes that is always terminated.
template <class Query, class Fetch>
String FetchText(GLuint object, GLenum lengthParameter, Query query, Fetch fetch) {
    // A query that writes nothing leaves 0, which gives the empty String without allocating.
    GLint length = 0;
    query(object, lengthParameter, &length);
    if (length <= 0 || length == INT32_MAX) return String();
    char *block = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (!block) return String();
    // The first byte is cleared so a fetch that writes nothing leaves empty text, and the last
    // byte caps the text even when GL writes no terminator.
    block[0] = 0;
    block[length] = 0;
    GLsizei written = 0;
    fetch(object, length, &written, block);
    // Cuts the text at the count GL reports when it lies inside the block: a length of 12 with 11
    // bytes written ends the text at block[11].
    if (written >= 0 && written < length) block[written] = 0;
    String text = FromBytes(block);
    std::free(block);
    return text;
}

template <class Fn>
void GetActive(Fn fn, GLuint program, GLuint index, Array<int> size, Array<int> type, Array<String> name) {
    // Names longer than 1023 bytes come back cut to the buffer's size.
    char buffer[1024];
    buffer[0] = 0;
    GLsizei written = 0;
    GLint varSize = 0;
    GLenum varType = 0;
    fn(program, index, static_cast<GLsizei>(sizeof buffer), &written, &varSize, &varType, buffer);
    // Terminated at the end and then at the reported count, so the text is bounded whatever GL
    // wrote.
    buffer[sizeof buffer - 1] = 0;
    if (written >= 0 && written < static_cast<GLsizei>(sizeof buffer)) buffer[written] = 0;
    // Each result goes only to an array with at least one slot; an empty array just drops that
    // result.
    if (size.Length() > 0) size[0] = varSize;
    if (type.Length() > 0) type[0] = static_cast<int>(varType);
    if (name.Length() > 0) name[0] = FromBytes(buffer);
}

// Bytes of one element of a pixel type and how many elements make a pixel
// of a format (a packed type is one element per pixel); 0 for what this
// file does not know.
// Colour indices (GL_COLOR_INDEX) and GL_BITMAP, which compatibility
// contexts take, are left out on purpose: Mesa (22.3) reads past its own
// blocks on colour indices with skipped pixels and on bitmaps, and never
// returns from a stencil-index bitmap.
int ElementBytes(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV: return 1;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: return 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_24_8:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV: return 4;
    // One packed element of eight bytes: a 32-bit float depth word and a word holding the stencil
    // bits.
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 8;
    default: return 0;
    }
}

// Every type outside the eight plain ones counts as packed; an unknown type is still refused
// because ElementBytes gives 0 for it.
bool IsPackedType(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT: return false;
    default: return true;
    }
}

// Channels per pixel for the plain types; 0 makes PixelBytes refuse the format.
int FormatElements(GLenum format) {
    switch (format) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_DEPTH_COMPONENT:
    case GL_STENCIL_INDEX:
    case GL_RED_INTEGER:
    case GL_GREEN_INTEGER:
    case GL_BLUE_INTEGER:
    case GL_ALPHA_INTEGER:
    case GL_LUMINANCE_INTEGER_EXT: return 1;
    case GL_RG:
    case GL_LUMINANCE_ALPHA:
    case GL_DEPTH_STENCIL:
    case GL_RG_INTEGER:
    case GL_LUMINANCE_ALPHA_INTEGER_EXT: return 2;
    case GL_RGB:
    case GL_BGR:
    case GL_RGB_INTEGER:
    case GL_BGR_INTEGER: return 3;
    case GL_RGBA:
    case GL_BGRA:
    case GL_ABGR_EXT:
    case GL_RGBA_INTEGER:
    case GL_BGRA_INTEGER: return 4;
    default: return 0;
    }
}

// 64-bit arithmetic that remembers an overflow: once a step overflows, the
// value means nothing and `ok` stays false.
struct Checked {
    int64_t value = 0;
    bool ok = true;

    Checked operator+(Checked b) const {
        Checked r;
        // The GCC and Clang overflow builtins report a wrapped result, and a false `ok` carries
        // through every later step.
        r.ok = ok && b.ok && !__builtin_add_overflow(value, b.value, &r.value);
        return r;
    }
    Checked operator*(Checked b) const {
        Checked r;
        r.ok = ok && b.ok && !__builtin_mul_overflow(value, b.value, &r.value);
        return r;
    }
    // Rounded up to a multiple of `unit` (at least 1).
    Checked RoundedUp(int64_t unit) const {
        // Adds unit - 1, then truncates: 30 with a unit of 4 becomes 33 / 4 * 4 = 32. Only the
        // addition can overflow, since the unit is at least 1.
        Checked r = *this + Checked{unit - 1};
        r.value = r.value / unit * unit;
        return r;
    }
};

// The bytes of client memory that a transfer of a width x height rectangle
// reaches from its start, laid out as GL lays it out with the current
// pixel-store state (GL_PACK_* for reading pixels, GL_UNPACK_* for
// texture uploads): rows of the row length (the width when 0), each
// padded to the alignment unless its elements are at least that large,
// after the skipped rows and pixels; the last row ends at its last pixel.
// 0 for an empty rectangle; -1 for a format or type not known here, a
// negative size or store value (GL takes neither), and a size that does
// not fit in a buffer's length.
int64_t PixelBytes(bool pack, GLsizei width, GLsizei height, GLenum format, GLenum type) {
    // Worked case: RGB, GL_UNSIGNED_BYTE, 10 x 3, alignment 4, no row length or skips: pixel 3
    // bytes, row 30, stride 32, last row 30, total 2 x 32 + 30 = 94.
    const int64_t size = ElementBytes(type);
    // A packed type is one element per pixel whatever the format: GL_UNSIGNED_SHORT_5_6_5 with
    // GL_RGB is 2 bytes per pixel.
    const int64_t elements = IsPackedType(type) ? 1 : FormatElements(format);
    if (size == 0 || elements == 0) return -1;
    if (width < 0 || height < 0) return -1;
    if (width == 0 || height == 0) return 0;
    // Starting values kept should a query write nothing.
    GLint alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
    glGetIntegerv(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, &skipPixels);
    if (rowLength < 0 || skipRows < 0 || skipPixels < 0) return -1;
    // A non-positive alignment counts as 1, which means no padding.
    const int64_t a = alignment > 0 ? alignment : 1;
    const Checked pixels{rowLength > 0 ? rowLength : width};
    const Checked pixel = Checked{size} * Checked{elements};
    const Checked row = pixels * pixel;
    // Elements at least as large as the alignment need no padding: GL_FLOAT rows under alignment 4
    // lie back to back.
    const Checked stride = size >= a ? row : row.RoundedUp(a);  // from a row's start to the next's
    // The last row is not padded; it reaches only past its skipped pixels and its own width.
    const Checked last = (Checked{skipPixels} + Checked{width}) * pixel;
    // Skipped rows and all but the last row each take a full stride before the last row starts.
    const Checked bytes = (Checked{skipRows} + Checked{height} + Checked{-1}) * stride + last;
    // Buffer lengths are ints, so any reach beyond INT32_MAX can fit no block.
    if (!bytes.ok || bytes.value > INT32_MAX) return -1;
    return bytes.value;
}

// Bytes per index for the three index types glDrawElements takes.
int IndexBytes(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_UNSIGNED_SHORT: return 2;
    case GL_UNSIGNED_INT: return 4;
    default: return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Data-buffer pointers

void gl_TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                   GLenum format, GLenum type, c_DataBuffer *data) {
    // With no block, GL receives null and allocates the texture without contents; only a real
    // block is measured.
    const unsigned char *p = data ? data->data : nullptr;
    if (p) {
        const int64_t bytes = PixelBytes(false, width, height, format, type);
        // A failed check returns before GL is called, so the texture is left as it was and GL
        // records no error.
        if (bytes < 0 || bytes > data->length) return;
    }
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, p);
}

void gl_TexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLsizei width, GLsizei height,
                      GLenum format, GLenum type, c_DataBuffer *data, int offset) {
    // A sub-image update needs source bytes, so a missing block or an offset outside it does
    // nothing.
    const unsigned char *p = BlockAt(data, offset);
    if (!p) return;
    const int64_t bytes = PixelBytes(false, width, height, format, type);
    if (bytes < 0 || bytes > BytesFrom(data, offset)) return;
    glTexSubImage2D(target, level, xOffset, yOffset, width, height, format, type, p);
}

void gl_BufferData(GLenum target, int size, c_DataBuffer *data, GLenum usage) {
    const unsigned char *p = nullptr;
    // With no block, null is passed and GL reserves `size` bytes with undefined contents.
    if (data && data->data) {
        if (size > data->length) return;
        p = data->data;
    }
    gl_EntryPoints.glBufferData(target, size, p, usage);
}

// Only the source side is checked here; `bufferOffset` within the GL buffer is left to GL.
void gl_BufferSubData(GLenum target, int bufferOffset, int size, c_DataBuffer *data, int offset) {
    const unsigned char *p = BlockAt(data, offset);
    if (!p || size > BytesFrom(data, offset)) return;
    gl_EntryPoints.glBufferSubData(target, bufferOffset, size, p);
}

void gl_DrawElementsData(GLenum mode, GLsizei count, GLenum type, c_DataBuffer *data, int offset) {
    const unsigned char *p = BlockAt(data, offset);
    if (!p) return;
    // The count times the index size must fit in what is left after `offset`, computed in 64 bits.
    if (static_cast<int64_t>(count) * IndexBytes(type) > BytesFrom(data, offset)) return;
    glDrawElements(mode, count, type, p);
}

void gl_ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, c_DataBuffer *data,
                   int offset) {
    const unsigned char *p = BlockAt(data, offset);
    if (!p) return;
    // Reading pixels writes client memory, so the pack state decides the reach, and the const of
    // BlockAt is cast away for GL to write.
    const int64_t bytes = PixelBytes(true, width, height, format, type);
    if (bytes < 0 || bytes > BytesFrom(data, offset)) return;
    glReadPixels(x, y, width, height, format, type, const_cast<unsigned char *>(p));
}

void gl_VertexAttribPointerData(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride,
                                c_DataBuffer *data, int offset) {
    const unsigned char *p = BlockAt(data, offset);
    if (!p) return;
    // GL keeps this address and reads through it at draw time, so only the offset can be checked
    // here.
    gl_EntryPoints.glVertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride, p);
}

// ---------------------------------------------------------------------------
// Offsets into bound buffer objects

void gl_DrawElements(GLenum mode, GLsizei count, GLenum type, int offset) {
    // With an element array buffer bound, the pointer argument is a byte offset into it, passed as
    // an address as GL requires.
    glDrawElements(mode, count, type, reinterpret_cast<const void *>(static_cast<intptr_t>(offset)));
}

void gl_VertexAttribPointer(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride, int offset) {
    gl_EntryPoints.glVertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                                         reinterpret_cast<const void *>(static_cast<intptr_t>(offset)));
}

// ---------------------------------------------------------------------------
// One object name

GLuint gl_CreateBuffer() {
    // Stays 0, a name GL never generates, should the call write nothing.
    GLuint name = 0;
    gl_EntryPoints.glGenBuffers(1, &name);
    return name;
}

GLuint gl_CreateFramebuffer() {
    GLuint name = 0;
    gl_EntryPoints.glGenFramebuffers(1, &name);
    return name;
}

GLuint gl_CreateRenderbuffer() {
    GLuint name = 0;
    gl_EntryPoints.glGenRenderbuffers(1, &name);
    return name;
}

GLuint gl_CreateTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

// The one name is passed through the address of the parameter's own copy.
void gl_DeleteBuffer(GLuint name) { gl_EntryPoints.glDeleteBuffers(1, &name); }
void gl_DeleteFramebuffer(GLuint name) { gl_EntryPoints.glDeleteFramebuffers(1, &name); }
void gl_DeleteRenderbuffer(GLuint name) { gl_EntryPoints.glDeleteRenderbuffers(1, &name); }
void gl_DeleteTexture(GLuint name) { glDeleteTextures(1, &name); }

// ---------------------------------------------------------------------------
// Arrays

static_assert(sizeof(bool) == sizeof(GLboolean), "Bool arrays hold GLboolean values");

void gl_GetBooleanv(GLenum parameter, Array<bool> params) {
    // Only one slot is checked, so for a parameter that returns several values, as GL_VIEWPORT
    // gives four, the caller passes an array that long.
    if (params.Length() < 1) return;
    // The static_assert above lets the bool slots be handed to GL as GLboolean values.
    glGetBooleanv(parameter, reinterpret_cast<GLboolean *>(params.Data()));
}

void gl_GetFloatv(GLenum parameter, Array<float> params) {
    if (params.Length() < 1) return;
    glGetFloatv(parameter, params.Data());
}

void gl_GetIntegerv(GLenum parameter, Array<int> params) {
    if (params.Length() < 1) return;
    glGetIntegerv(parameter, params.Data());
}

void gl_GetBufferParameteriv(GLenum target, GLenum parameter, Array<int> params) {
    if (params.Length() < 1) return;
    gl_EntryPoints.glGetBufferParameteriv(target, parameter, params.Data());
}

void gl_GetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum parameter, Array<int> params) {
    if (params.Length() < 1) return;
    gl_EntryPoints.glGetFramebufferAttachmentParameteriv(target, attachment, parameter, params.Data());
}

void gl_GetProgramiv(GLuint program, GLenum parameter, Array<int> params) {
    if (params.Length() < 1) return;
    gl_EntryPoints.glGetProgramiv(program, parameter, params.Data());
}

void gl_GetRenderbufferParameteriv(GLenum target, GLenum parameter, Array<int> params) {
    if (params.Length() < 1) return;
    gl_EntryPoints.glGetRenderbufferParameteriv(target, parameter, params.Data());
}

void gl_GetShaderiv(GLuint shader, GLenum parameter, Array<int> params) {
    if (params.Length() < 1) return;
    gl_EntryPoints.glGetShaderiv(shader, parameter, params.Data());
}

void gl_GetTexParameterfv(GLenum target, GLenum parameter, Array<float> params) {
    if (params.Length() < 1) return;
    glGetTexParameterfv(target, parameter, params.Data());
}

void gl_GetTexParameteriv(GLenum target, GLenum parameter, Array<int> params) {
    if (params.Length() < 1) return;
    glGetTexParameteriv(target, parameter, params.Data());
}

void gl_GetUniformfv(GLuint program, GLint location, Array<float> params) {
    if (params.Length() < 1) return;
    gl_EntryPoints.glGetUniformfv(program, location, params.Data());
}

void gl_GetUniformiv(GLuint program, GLint location, Array<int> params) {
    if (params.Length() < 1) return;
    gl_EntryPoints.glGetUniformiv(program, location, params.Data());
}

void gl_GetVertexAttribfv(GLuint index, GLenum parameter, Array<float> params) {
    // GL_CURRENT_VERTEX_ATTRIB returns four values, so four slots are needed; other parameters
    // need one.
    if (params.Length() < (parameter == GL_CURRENT_VERTEX_ATTRIB ? 4 : 1)) return;
    gl_EntryPoints.glGetVertexAttribfv(index, parameter, params.Data());
}

void gl_GetVertexAttribiv(GLuint index, GLenum parameter, Array<int> params) {
    if (params.Length() < (parameter == GL_CURRENT_VERTEX_ATTRIB ? 4 : 1)) return;
    gl_EntryPoints.glGetVertexAttribiv(index, parameter, params.Data());
}

// Count times components elements are needed: Uniform3fv with a count of 2 takes at least 6
// values.
#define GL_UNIFORM_VECTOR(name, components, elem)                                  \
    void gl_##name(GLint location, GLsizei count, Array<elem> values) {            \
        if (!Holds(values.Length(), count, components)) return;                    \
        gl_EntryPoints.gl##name(location, count, values.Data());                   \
    }
GL_UNIFORM_VECTOR(Uniform1fv, 1, float)
GL_UNIFORM_VECTOR(Uniform1iv, 1, int)
GL_UNIFORM_VECTOR(Uniform2fv, 2, float)
GL_UNIFORM_VECTOR(Uniform2iv, 2, int)
GL_UNIFORM_VECTOR(Uniform3fv, 3, float)
GL_UNIFORM_VECTOR(Uniform3iv, 3, int)
GL_UNIFORM_VECTOR(Uniform4fv, 4, float)
GL_UNIFORM_VECTOR(Uniform4iv, 4, int)
#undef GL_UNIFORM_VECTOR

#define GL_UNIFORM_MATRIX(name, components)                                                      \
    void gl_##name(GLint location, GLsizei count, bool transpose, Array<float> values) {         \
        if (!Holds(values.Length(), count, components)) return;                                  \
        gl_EntryPoints.gl##name(location, count, transpose ? GL_TRUE : GL_FALSE, values.Data()); \
    }
GL_UNIFORM_MATRIX(UniformMatrix2fv, 4)
GL_UNIFORM_MATRIX(UniformMatrix3fv, 9)
GL_UNIFORM_MATRIX(UniformMatrix4fv, 16)
#undef GL_UNIFORM_MATRIX

#define GL_VERTEX_ATTRIB(name, components)                       \
    void gl_##name(GLuint index, Array<float> values) {          \
        if (values.Length() < components) return;                \
        gl_EntryPoints.gl##name(index, values.Data());           \
    }
GL_VERTEX_ATTRIB(VertexAttrib1fv, 1)
GL_VERTEX_ATTRIB(VertexAttrib2fv, 2)
GL_VERTEX_ATTRIB(VertexAttrib3fv, 3)
GL_VERTEX_ATTRIB(VertexAttrib4fv, 4)
#undef GL_VERTEX_ATTRIB

// ---------------------------------------------------------------------------
// Single-precision depth

void gl_ClearDepthf(float depth) { glClearDepth(static_cast<double>(depth)); }

// Widened to the double-precision form that desktop GL offers.
void gl_DepthRangef(float nearValue, float farValue) {
    glDepthRange(static_cast<double>(nearValue), static_cast<double>(farValue));
}

// ---------------------------------------------------------------------------
// String arguments

void gl_BindAttribLocation(GLuint program, GLuint index, String name) {
    // The C string lives until the end of the call, which is all GL needs for a name argument.
    String::CString text(name);
    gl_EntryPoints.glBindAttribLocation(program, index, text);
}

GLint gl_GetAttribLocation(GLuint program, String name) {
    String::CString text(name);
    return gl_EntryPoints.glGetAttribLocation(program, text);
}

GLint gl_GetUniformLocation(GLuint program, String name) {
    String::CString text(name);
    return gl_EntryPoints.glGetUniformLocation(program, text);
}

// One string with null lengths means GL reads it to its terminating NUL; GL copies the source
// during the call.
void gl_ShaderSource(GLuint shader, String source) {
    String::CString text(source);
    const GLchar *strings[1] = {text.c_str()};
    gl_EntryPoints.glShaderSource(shader, 1, strings, nullptr);
}

// ---------------------------------------------------------------------------
// String results

String gl_GetString(GLenum parameter) {
    // A null result, as for an unknown parameter or with no current context, gives the empty
    // String.
    const GLubyte *s = glGetString(parameter);
    return s ? FromBytes(reinterpret_cast<const char *>(s)) : String();
}

String gl_GetProgramInfoLog(GLuint program) {
    // The log length counts the terminating NUL, so FetchText's block always has room for the
    // whole log.
    return FetchText(program, GL_INFO_LOG_LENGTH, gl_EntryPoints.glGetProgramiv, gl_EntryPoints.glGetProgramInfoLog);
}

String gl_GetShaderInfoLog(GLuint shader) {
    return FetchText(shader, GL_INFO_LOG_LENGTH, gl_EntryPoints.glGetShaderiv, gl_EntryPoints.glGetShaderInfoLog);
}

String gl_GetShaderSource(GLuint shader) {
    return FetchText(shader, GL_SHADER_SOURCE_LENGTH, gl_EntryPoints.glGetShaderiv, gl_EntryPoints.glGetShaderSource);
}

// ---------------------------------------------------------------------------
// Active variables and attached shaders

void gl_GetActiveAttrib(GLuint program, GLuint index, Array<int> size, Array<int> type, Array<String> name) {
    GetActive(gl_EntryPoints.glGetActiveAttrib, program, index, size, type, name);
}

void gl_GetActiveUniform(GLuint program, GLuint index, Array<int> size, Array<int> type, Array<String> name) {
    GetActive(gl_EntryPoints.glGetActiveUniform, program, index, size, type, name);
}

// Names are fetched into a local block of 32; count[0] gets how many were found. The copy takes
// the least of `mostWanted`, the number found, 32 and the array's length: 5 wanted, 2 found and 10
// slots copy 2.
void gl_GetAttachedShaders(GLuint program, int mostWanted, Array<int> count, Array<int> shaders) {
    constexpr int kRoom = 32;
    GLuint names[kRoom];
    GLsizei found = 0;
    gl_EntryPoints.glGetAttachedShaders(program, kRoom, &found, names);
    if (count.Length() > 0) count[0] = found;
    int n = mostWanted;
    if (found < n) n = found;
    if (kRoom < n) n = kRoom;
    if (shaders.Length() < n) n = shaders.Length();
    for (int i = 0; i < n; ++i) shaders[i] = static_cast<int>(names[i]);
}

// ---------------------------------------------------------------------------
// Binding save and restore

void gl_PushTexture2d(GLuint texture) {
    // Slot 0 holds one binding only: a second push, of either kind, before the pop overwrites the
    // first saved value, so pushes do not nest.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &SavedBinding());
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Rebinds the saved name and leaves it in slot 0, so a repeated pop binds the same texture again.
void gl_PopTexture2d() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(SavedBinding())); }

void gl_PushFramebuffer(GLuint framebuffer) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &SavedBinding());
    gl_EntryPoints.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void gl_PopFramebuffer() { gl_EntryPoints.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(SavedBinding())); }

// ---------------------------------------------------------------------------
// Image data

void gl_TexImage2DFromFile(GLenum target, GLint level, GLint internalFormat, GLenum format, GLenum type, String path) {
    Array<int> size(2);
    // On success, `size` holds the image's width and height; a load that fails leaves the texture
    // untouched.
    c_DataBuffer *pixels = gl_LoadImageData(path, size);
    if (!pixels) return;
    glTexImage2D(target, level, internalFormat, size[0], size[1], 0, format, type, pixels->data);
}
