// Private to the back-end: declares the classes of one OpenGL ES build,
// chosen by GR_GL_ES (1 or 2) and GR_GL_NS (gles1 or gles2): the build's
// compile definitions in its own sources, gles1.h and gles2.h elsewhere.
#if !defined(GR_GL_ES) || !defined(GR_GL_NS)
#error "include gles1.h or gles2.h of the OpenGL ES back-end"
#endif
#if (GR_GL_ES == 1 && !defined(GR_GL_PRIMITIVE_H_ES1)) || (GR_GL_ES == 2 && !defined(GR_GL_PRIMITIVE_H_ES2))
#if GR_GL_ES == 1
#define GR_GL_PRIMITIVE_H_ES1
#else
#define GR_GL_PRIMITIVE_H_ES2
#endif

#include <gr/Context.h>
#include <gr/DIPrimitive.h>
#include <gr/Shader.h>
#include <lang/Ptr.h>
#include <cstdint>

namespace gr
{
namespace GR_GL_NS
{

class GL_Context;

/**
 * A primitive of the GL back-end: its data live in the client memory of
 * gr::DIPrimitive and, when the device has buffer objects and the primitive
 * is not USAGE_DYNAMIC, are mirrored into GL buffers on a write unlock.
 * Drawn with its shader's current pass. A dependent of its context (see
 * gr::ContextObject): the buffers are deleted with the context at the
 * latest; lock, render and allocation raise GraphicsException afterwards
 * (unlock then does nothing).
 */
class GL_Primitive : public DIPrimitive
{
public:
	GL_Primitive(GL_Context* context, PrimType type, const VertexFormat& format, int vertices, int indices, Context::UsageFlags usage);
	~GL_Primitive() override;

	void setShader(Shader* shader) override;
	Shader* shader() const override { return m_shader.get(); }
	PrimType type() const override { return m_type; }
	void lock(LockType type) override;
	void unlock() override;
	void render() override;

	void allocate(const VertexFormat& format, int vertices, int indices) override;
	void deallocate() override;

	Context::UsageFlags usage() const { return m_usage; }

	/** Whether the last primitive made found a buffer-object extension. */
	static bool hasVBOsupport() { return s_hasVBOsupport; }

	/**
	 * How new primitives decide whether the device has buffer objects:
	 * VBO_DETECT asks the context for the buffer-object extension (Mesa
	 * lists none, so every primitive is dynamic there); VBO_ON and VBO_OFF
	 * answer yes or no without asking (buffer objects are core in OpenGL ES
	 * 1.1 and 2.0, so VBO_ON runs the buffer path anywhere).
	 */
	enum VBOSupport
	{
		VBO_DETECT,
		VBO_ON,
		VBO_OFF
	};
	static void setVBOSupport(VBOSupport support) { s_vboSupport = support; }
	static VBOSupport vboSupport() { return s_vboSupport; }

#if GR_GL_ES == 1
	/** Enables a client array (vertex, normal, colour, point size, texture coordinates of the client active unit) when the mirror shows it off. */
	static void enableClientState(uint32_t array);
	/** Disables a client array when the mirror shows it on. */
	static void disableClientState(uint32_t array);
#endif

protected:
	/** Deletes the GL buffers. */
	void contextDestroyed() noexcept override;

private:
	lang::Ptr<Shader> m_shader;
	uint32_t m_indexBuffer;
	uint32_t m_vertexBuffers[VertexFormat::DT_SIZE];
	PrimType m_type;
	int m_lockState;
	Context::UsageFlags m_usage;
	bool m_uploaded;

	static bool s_hasVBOsupport;
	static VBOSupport s_vboSupport;

	GL_Context* context() const;
	void upload();
	void releaseBuffers();
};

} // GR_GL_NS
} // gr

#endif // once per build
