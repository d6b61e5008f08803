// GL primitives of one OpenGL ES build.
// Compiled once per build, with GR_GL_ES and GR_GL_NS set by the build.

#include "GL_Primitive.h"

#include "GL_Api.h"
#include "GL_Context.h"
#include "GL_Functions.h"
#include "GL_Shader.h"
#include "GL_State.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gr
{
namespace GR_GL_NS
{

namespace
{

// Any PrimType value outside the listed cases falls back to GL_TRIANGLES.
uint32_t glPrimitiveMode(Primitive::PrimType type)
{
	switch (type)
	{
	case Primitive::PRIM_POINTS: return GL_POINTS;
	case Primitive::PRIM_LINES: return GL_LINES;
	case Primitive::PRIM_LINESTRIP: return GL_LINE_STRIP;
	case Primitive::PRIM_TRIANGLES: return GL_TRIANGLES;
	case Primitive::PRIM_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
	case Primitive::PRIM_TRIANGLEFAN: return GL_TRIANGLE_FAN;
	}
	return GL_TRIANGLES;
}

uint32_t glElementType(int dataType, VertexFormat::DataFormat df)
{
	const int dim = VertexFormat::getDataDim(df);
	// Picks the GL type from the bytes per component: DF_F3 is 12 bytes over 3 components, giving
	// 4 and GL_FLOAT. One-byte components are unsigned for diffuse colour and signed otherwise; a
	// format with dimension 0 also falls through to the byte types.
	const int bytes = dim > 0 ? VertexFormat::getDataSize(df) / dim : 0;
	if (bytes == 4)
		return GL_FLOAT;
	if (bytes == 2)
		return GL_SHORT;
	return dataType == VertexFormat::DT_DIFFUSE ? GL_UNSIGNED_BYTE : GL_BYTE;
}

#if GR_GL_ES == 1
/**
 * OpenGL ES 1.1 takes vertex colours only as four unsigned bytes or four
 * floats: any other diffuse format is widened here to four floats (missing
 * channels 0, missing alpha 1; bytes and shorts normalised). False for a
 * format with no such reading (half floats, packed 5551): no colour array.
 */
bool convertDiffuse(VertexFormat::DataFormat df, const uint8_t* data, int stride, int count, std::vector<float>& out)
{
	const int dim = VertexFormat::getDataDim(df);
	const int size = VertexFormat::getDataSize(df);
	if (dim < 1 || dim > 4 || size % dim != 0)
		return false;
	// Only formats whose component size matches their kind are read; anything else returns false
	// and the caller sets no colour array.
	const int bytes = size / dim;
	const bool isFloat = df == VertexFormat::DF_F1 || df == VertexFormat::DF_F2 || df == VertexFormat::DF_F3 || df == VertexFormat::DF_F4;
	const bool isShort = df == VertexFormat::DF_S1 || df == VertexFormat::DF_S2 || df == VertexFormat::DF_S3 || df == VertexFormat::DF_S4;
	const bool isByte = df == VertexFormat::DF_B1 || df == VertexFormat::DF_B2 || df == VertexFormat::DF_B3 || df == VertexFormat::DF_B4;
	if (!(isFloat && bytes == 4) && !(isShort && bytes == 2) && !(isByte && bytes == 1))
		return false;
	out.assign(size_t(count) * 4, 0.0f);
	for (int i = 0; i < count; ++i)
	{
		const uint8_t* v = data + std::ptrdiff_t(i) * stride;
		float* c = &out[size_t(i) * 4];
		c[3] = 1.0f;
		for (int k = 0; k < dim; ++k)
		{
			if (isFloat)
			{
				std::memcpy(&c[k], v + 4 * k, 4);
			}
			else if (isShort)
			{
				int16_t x;
				std::memcpy(&x, v + 2 * k, 2);
				// Signed shorts are normalised by 32767 and clamped, so -32768 gives -1 rather
				// than -1.00003.
				c[k] = std::max(float(x) / 32767.0f, -1.0f);
			}
			else
			{
				// Bytes are read unsigned: 255 gives 1.0 and 128 gives about 0.502.
				c[k] = float(v[k]) / 255.0f;
			}
		}
	}
	return true;
}
#endif

} // namespace

bool GL_Primitive::s_hasVBOsupport = false;
GL_Primitive::VBOSupport GL_Primitive::s_vboSupport = GL_Primitive::VBO_DETECT;

GL_Primitive::GL_Primitive(GL_Context* context, PrimType type, const VertexFormat& format, int vertices, int indices,
	Context::UsageFlags usage) :
	DIPrimitive(context),
	m_indexBuffer(0),
	m_type(type),
	m_lockState(0),
	m_usage(usage),
	m_uploaded(false)
{
	// The static flag is overwritten by every constructor, so it reflects the last primitive made.
	if (s_vboSupport == VBO_DETECT)
		s_hasVBOsupport = context->isExtensionSupported("GL_ARB_vertex_buffer_object") ||
			context->isExtensionSupported("GL_OES_vertex_buffer_object");
	else
		s_hasVBOsupport = s_vboSupport == VBO_ON;
	// Without buffer objects every primitive is forced to dynamic, so allocate generates no
	// buffers and releaseBuffers returns early.
	if (!s_hasVBOsupport)
		m_usage = Context::USAGE_DYNAMIC;

	// Zeroed before setFormat: any slot allocate does not fill stays 0, which upload and
	// releaseBuffers treat as "no buffer".
	for (uint32_t& name : m_vertexBuffers)
		name = 0;

	// The caller's format is copied, so setAlignEach(4) changes only this primitive's layout.
	VertexFormat vf = format;
	vf.setAlignEach(4);
	setFormat(vf, vertices, indices);
}

GL_Primitive::~GL_Primitive()
{
	releaseBuffers();
}

GL_Context* GL_Primitive::context() const
{
	return static_cast<GL_Context*>(liveContext());
}

void GL_Primitive::contextDestroyed() noexcept
{
	releaseBuffers();
}

void GL_Primitive::releaseBuffers()
{
	// A dynamic primitive never generated buffer names, so there is nothing to delete.
	if (m_usage == Context::USAGE_DYNAMIC)
		return;
	if (m_indexBuffer)
	{
		gl.DeleteBuffers(1, &m_indexBuffer);
		// The state mirror is told the name is gone, so a later buffer that gets the same name is
		// still bound for real rather than skipped.
		GL_State::forgetBuffer(m_indexBuffer);
		m_indexBuffer = 0;
	}
	for (uint32_t& name : m_vertexBuffers)
	{
		if (name)
		{
			gl.DeleteBuffers(1, &name);
			GL_State::forgetBuffer(name);
			name = 0;
		}
	}
	// Clearing m_uploaded makes the next render upload again if buffers are generated anew.
	m_uploaded = false;
}

void GL_Primitive::allocate(const VertexFormat& format, int vertices, int indices)
{
	checkContext();
	DIPrimitive::allocate(format, vertices, indices);
	if (m_usage == Context::USAGE_DYNAMIC)
		return;
	// Generates only the names: one index buffer when there are indices, and one vertex buffer for
	// each data type present. Data reach them in upload.
	if (indices >= 1)
		gl.GenBuffers(1, &m_indexBuffer);
	for (int dt = 0; dt < VertexFormat::DT_SIZE; ++dt)
	{
		if (format.getDataFormat(VertexFormat::DataType(dt)) != VertexFormat::DF_NONE)
			gl.GenBuffers(1, &m_vertexBuffers[dt]);
	}
	m_uploaded = false;
}

void GL_Primitive::deallocate()
{
	DIPrimitive::deallocate();
	releaseBuffers();
}

void GL_Primitive::setShader(Shader* shader)
{
	m_shader = shader;
}

void GL_Primitive::lock(LockType type)
{
	checkContext();
	m_lockState = type;
}

void GL_Primitive::unlock()
{
	// Only a write lock changes data worth uploading; once the context is destroyed the buffers
	// are already deleted and no GL call is made.
	if (m_usage != Context::USAGE_DYNAMIC && (m_lockState & LOCK_WRITE) && !orphaned())
		upload();
	m_lockState = 0;
}

void GL_Primitive::upload()
{
	if (m_indexBuffer)
	{
		uint16_t* data = nullptr;
		int stride = 0;
		getIndexDataPtr(&data, &stride);
		GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
		// Indices are 16-bit, so the size is 2 bytes each: 300 indices upload 600 bytes.
		gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, std::ptrdiff_t(2) * indices(), data, GL_STATIC_DRAW);
		// Unbinding afterwards keeps a later client-memory draw from having its pointer read as an
		// offset into this buffer.
		GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	}
	for (int dt = 0; dt < VertexFormat::DT_SIZE; ++dt)
	{
		if (!m_vertexBuffers[dt])
			continue;
		uint8_t* data = nullptr;
		int stride = 0;
		getVertexDataPtr(VertexFormat::DataType(dt), &data, &stride);
		GL_State::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[dt]);
		// Each data type has its own buffer, so the size is that type's stride times the vertex
		// count.
		gl.BufferData(GL_ARRAY_BUFFER, std::ptrdiff_t(stride) * vertices(), data, GL_STATIC_DRAW);
		GL_State::bindBuffer(GL_ARRAY_BUFFER, 0);
	}
	m_uploaded = true;
}

#if GR_GL_ES == 1

void GL_Primitive::enableClientState(uint32_t array)
{
	GL_State& cur = GL_State::sm_current;
	bool* flag = nullptr;
	switch (array)
	{
	case GL_VERTEX_ARRAY: flag = &cur.vertexArray; break;
	case GL_NORMAL_ARRAY: flag = &cur.normalArray; break;
	case GL_COLOR_ARRAY: flag = &cur.colorArray; break;
	case GL_POINT_SIZE_ARRAY_OES: flag = &cur.pointSizeArray; break;
	case GL_TEXTURE_COORD_ARRAY:
	{
		// The unsigned difference makes any unit below GL_TEXTURE0 wrap to a large value, failing
		// the range check; arrays with no mirror flag cause no GL call.
		const uint32_t unit = cur.clientActiveTexture - GL_TEXTURE0;
		if (unit < uint32_t(GL_State::TEXTURE_UNITS))
			flag = &cur.texCoordArray[unit];
		break;
	}
	default: break;
	}
	// The mirror skips the GL call when the array is already on.
	if (flag && !*flag)
	{
		gl.EnableClientState(array);
		*flag = true;
	}
}

void GL_Primitive::disableClientState(uint32_t array)
{
	GL_State& cur = GL_State::sm_current;
	bool* flag = nullptr;
	switch (array)
	{
	case GL_VERTEX_ARRAY: flag = &cur.vertexArray; break;
	case GL_NORMAL_ARRAY: flag = &cur.normalArray; break;
	case GL_COLOR_ARRAY: flag = &cur.colorArray; break;
	case GL_POINT_SIZE_ARRAY_OES: flag = &cur.pointSizeArray; break;
	case GL_TEXTURE_COORD_ARRAY:
	{
		const uint32_t unit = cur.clientActiveTexture - GL_TEXTURE0;
		if (unit < uint32_t(GL_State::TEXTURE_UNITS))
			flag = &cur.texCoordArray[unit];
		break;
	}
	default: break;
	}
	if (flag && *flag)
	{
		gl.DisableClientState(array);
		*flag = false;
	}
}

#endif

void GL_Primitive::render()
{
	GL_Context* context = this->context();
	Shader* sh = m_shader.get();

	// Sorting.
	if (sh && sh->sort() != Shader::SORT_NONE && m_type == PRIM_TRIANGLES &&
		(indices() >= 3 || (indices() == 0 && vertices() >= 3)))
	{
		// The primitive stays locked while the sort rewrites its data.
		ContextObject::Lock lock(this, LOCK_READWRITE);
		const std::vector<math::float4x4>& bones = context->boneMatrices();
		const math::float4& eye = context->cameraPosition();
		switch (sh->sort())
		{
		case Shader::SORT_BACKTOFRONT:
			// No bone matrices are passed as a null pointer with count 0.
			sortBackToFront(math::float3(eye.x, eye.y, eye.z), context->sortTransform(), bones.empty() ? nullptr : bones.data(),
				int(bones.size()), context->sortBuffer());
			break;
		case Shader::SORT_FRONTTOBACK:
			sortFrontToBack(math::float3(eye.x, eye.y, eye.z), context->sortTransform(), bones.empty() ? nullptr : bones.data(),
				int(bones.size()), context->sortBuffer());
			break;
		case Shader::SORT_INSIDEOUT:
			sortInsideOut(context->sortBuffer());
			break;
		case Shader::SORT_OUTSIDEIN:
			sortOutsideIn(context->sortBuffer());
			break;
		default:
			break;
		}
	}

	const bool dynamic = m_usage == Context::USAGE_DYNAMIC;
	if (!dynamic && !m_uploaded)
		upload();
	// A dynamic primitive reads client memory: no array buffer may stay bound
	// (the mirror makes this free when none is).
	if (dynamic)
		GL_State::bindBuffer(GL_ARRAY_BUFFER, 0);

	const VertexFormat& vf = vertexFormat();

#if GR_GL_ES == 2
	int enabled[VertexFormat::DT_SIZE];
	int enabledCount = 0;
	GL_Shader_Platform* platform = GL_Shader_Platform::sm_currentPlatformShader;
	// With no platform current, for example outside a pass, the loop stops at once and no
	// attribute is enabled.
	for (int dt = 0; dt < VertexFormat::DT_SIZE && platform; ++dt)
	{
		const VertexFormat::DataFormat df = vf.getDataFormat(VertexFormat::DataType(dt));
		if (df == VertexFormat::DF_NONE)
			continue;
		const int location = platform->attributeLocation(dt);
		// Attributes the program does not use are skipped even when the format has them.
		if (location < 0)
			continue;
		uint8_t* data = nullptr;
		int stride = 0;
		getVertexDataPtr(VertexFormat::DataType(dt), &data, &stride);
		const void* pointer = data;
		if (!dynamic)
		{
			// For a buffer-backed primitive the pointer argument is an offset into the bound
			// buffer, so 0 means its start.
			GL_State::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[dt]);
			pointer = nullptr;
		}
		const uint32_t type = glElementType(dt, df);
		gl.EnableVertexAttribArray(uint32_t(location));
		gl.VertexAttribPointer(uint32_t(location), VertexFormat::getDataDim(df), type,
			(type == GL_BYTE || type == GL_UNSIGNED_BYTE) ? GL_TRUE : GL_FALSE, stride, pointer);
		// Remembers each enabled location so exactly these are disabled after the draw.
		enabled[enabledCount++] = location;
	}
#else
	bool usedPosition = false;
	bool usedNormal = false;
	bool usedDiffuse = false;
	bool usedTex[4] = {false, false, false, false};
	for (int dt = 0; dt < VertexFormat::DT_SIZE; ++dt)
	{
		const VertexFormat::DataFormat df = vf.getDataFormat(VertexFormat::DataType(dt));
		if (df == VertexFormat::DF_NONE)
			continue;
		const bool isTex = dt >= VertexFormat::DT_TEX0 && dt <= VertexFormat::DT_TEX3;
		// Only position, normal, diffuse and the four texture-coordinate sets have fixed-function
		// arrays; other data types are ignored here.
		if (dt != VertexFormat::DT_POSITION && dt != VertexFormat::DT_NORMAL && dt != VertexFormat::DT_DIFFUSE && !isTex)
			continue;
		uint8_t* data = nullptr;
		int stride = 0;
		getVertexDataPtr(VertexFormat::DataType(dt), &data, &stride);
		const void* pointer = data;
		if (!dynamic)
		{
			GL_State::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffers[dt]);
			pointer = nullptr;
		}
		const uint32_t type = glElementType(dt, df);
		const int dim = VertexFormat::getDataDim(df);
		if (dt == VertexFormat::DT_POSITION)
		{
			enableClientState(GL_VERTEX_ARRAY);
			gl.VertexPointer(dim, type, stride, pointer);
			usedPosition = true;
		}
		else if (dt == VertexFormat::DT_NORMAL)
		{
			enableClientState(GL_NORMAL_ARRAY);
			gl.NormalPointer(type, stride, pointer);
			usedNormal = true;
		}
		else if (dt == VertexFormat::DT_DIFFUSE)
		{
			if (df == VertexFormat::DF_B4 || df == VertexFormat::DF_F4)
			{
				enableClientState(GL_COLOR_ARRAY);
				gl.ColorPointer(dim, type, stride, pointer);
				usedDiffuse = true;
			}
			else
			{
				// Static so the widened colours stay alive until the draw call below reads them,
				// and so their storage is reused between renders.
				static std::vector<float> widened;
				if (convertDiffuse(df, data, stride, vertices(), widened))
				{
					// The widened colours live in client memory, so the diffuse type's buffer
					// bound by the loop must not stay bound for ColorPointer.
					GL_State::bindBuffer(GL_ARRAY_BUFFER, 0);
					enableClientState(GL_COLOR_ARRAY);
					gl.ColorPointer(4, GL_FLOAT, 0, widened.data());
					usedDiffuse = true;
				}
			}
		}
		else
		{
			const int layer = dt - VertexFormat::DT_TEX0;
			// The texture-coordinate array belongs to the client active unit, so that unit is
			// chosen before enabling the array and setting its pointer.
			GL_State::setClientActiveTexture(GL_TEXTURE0 + layer);
			enableClientState(GL_TEXTURE_COORD_ARRAY);
			gl.TexCoordPointer(dim, type, stride, pointer);
			usedTex[layer] = true;
		}
	}

	// Texture matrices from the texture-coordinate scale-bias.
	for (int layer = 0; layer < 4; ++layer)
	{
		if (vf.getDataFormat(VertexFormat::DataType(VertexFormat::DT_TEX0 + layer)) == VertexFormat::DF_NONE)
			continue;
		float m[16];
		// Starts from identity, so a layer with an identity scale-bias replaces any texture matrix
		// left by an earlier draw.
		std::memcpy(m, GL_State::IDENTITY, sizeof(m));
		if (!vertexTextureCoordinateScaleBiasIsIdentity())
		{
			const math::float4& sb = vertexTextureCoordinateScaleBias();
			m[0] = sb.x;
			m[5] = sb.x;
			m[3] = sb.y;
			m[7] = sb.z;
		}
		GL_State::setActiveTexture(GL_TEXTURE0 + layer);
		// With GL_TEXTURE as the mirror's target matrix mode, loadMatrixf loads the texture matrix
		// of the unit made active just above.
		GL_State::sm_current.targetMatrixMode = GL_TEXTURE;
		GL_State::loadMatrixf(m);
	}
#endif

	// Draw.
	const int vertexCount = vertexRangeEnd() - vertexRangeBegin();
	if (indices() > 0)
	{
		// A dynamic primitive reads its indices from client memory, so no element buffer may stay
		// bound.
		GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynamic ? 0 : m_indexBuffer);
		uint16_t* data = nullptr;
		int stride = 0;
		getIndexDataPtr(&data, &stride);
		const uint8_t* pointer = dynamic ? reinterpret_cast<const uint8_t*>(data) : nullptr;
		const int indexCount = indexRangeEnd() - indexRangeBegin();
		// The offset is in bytes: an index range starting at 30 begins 60 bytes in, whether added
		// to client memory or to a buffer offset of 0.
		gl.DrawElements(glPrimitiveMode(m_type), indexCount, GL_UNSIGNED_SHORT, pointer + 2 * indexRangeBegin());
		context->stats.vertices += vertexCount;
		context->stats.primitives += indexCount / 3;
	}
	else
	{
		GL_State::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		gl.DrawArrays(glPrimitiveMode(m_type), vertexRangeBegin(), vertexCount);
		context->stats.vertices += vertexCount;
		// For example, 30 vertices add 30 to the vertex count and 28 to the primitive count.
		context->stats.primitives += vertexCount - 2;
	}
	context->stats.drawCalls += 1;

	// Disable what was enabled.
#if GR_GL_ES == 2
	for (int i = 0; i < enabledCount; ++i)
		gl.DisableVertexAttribArray(uint32_t(enabled[i]));
#else
	// Disabling through the mirror returns every array to off, so the next render enables only
	// what its own format uses.
	if (usedPosition)
		disableClientState(GL_VERTEX_ARRAY);
	if (usedNormal)
		disableClientState(GL_NORMAL_ARRAY);
	if (usedDiffuse)
		disableClientState(GL_COLOR_ARRAY);
	for (int layer = 0; layer < 4; ++layer)
	{
		if (usedTex[layer])
		{
			// Each unit's texture-coordinate array is disabled with that unit made client-active
			// again, as it was when enabled.
			GL_State::setClientActiveTexture(GL_TEXTURE0 + layer);
			disableClientState(GL_TEXTURE_COORD_ARRAY);
		}
	}
#endif
}

} // GR_GL_NS
} // gr
