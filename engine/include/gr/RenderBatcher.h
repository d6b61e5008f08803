#ifndef GR_RENDERBATCHER_H
#define GR_RENDERBATCHER_H

#include <gr/RenderState2D.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float2.h>
#include <math/float3.h>
#include <math/float4.h>
#include <vector>

namespace gr
{

class Context;
class Image;
class Shader;

/**
 * Collects the 2-D drawing of a frame (lines, coloured quads, image quads)
 * and draws consecutive calls that share image, shader, type and 2-D state
 * with one dynamic primitive of the context.
 */
class RenderBatcher : public lang::Object
{
public:
	enum Type
	{
		/** Two vertices a call, drawn as lines. */
		BATCH_LINES = 0,
		/** Four corners a call, drawn as two triangles. */
		BATCH_QUADS = 1,
		/** As BATCH_QUADS, counted in the context's sprite statistics. */
		BATCH_IMAGES = 2,
	};

	/** The context is held without a reference. */
	explicit RenderBatcher(Context* context);
	~RenderBatcher() override;

	/**
	 * Adds one line (two entries of each given array) or one quad (four corners:
	 * triangles 0-1-2 and 2-1-3). uv and colours (red, green, blue, alpha
	 * in 0-255) may be null; positions and shader may not. Flushes first when
	 * the call cannot join the pending batch.
	 */
	void render(Type type, Shader* shader, const math::float3* positions, const math::float2* uv,
		const math::float4* colours, Image* image);

	/** Draws and empties the pending batch. */
	void flush();

	/** Empties the batch without drawing and releases its image and shader. */
	void reset();

	/** The image of the pending batch, or null. */
	Image* getImage() const { return m_image.get(); }

	/** Vertices pending. */
	int pendingVertices() const { return int(m_positions.size()); }

private:
	RenderState2D m_state;
	Type m_type;
	Context* m_context;
	lang::Ptr<Image> m_image;
	lang::Ptr<Shader> m_shader;
	std::vector<math::float3> m_positions;
	std::vector<math::float2> m_uvs;
	std::vector<math::float4> m_colours;
	bool m_enabled;
	bool m_hasUV;

	bool canJoin(Type type, Shader* shader, const math::float2* uv, const math::float4* colours, Image* image) const;
	void add(Type type, Shader* shader, const math::float3* positions, const math::float2* uv,
		const math::float4* colours, Image* image);

	RenderBatcher(const RenderBatcher&) = delete;
	RenderBatcher& operator=(const RenderBatcher&) = delete;
};

} // gr

#endif // GR_RENDERBATCHER_H
