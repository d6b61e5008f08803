/*
 * Gathers 2D quads and lines into CPU-side arrays and draws them as one dynamic primitive. Items
 * can share a batch when they use the same image, shader, geometry layout and render state. render
 * asks canJoin whether the next item fits and flushes first when it does not. add records the
 * batch key on the first item. flush uploads the arrays, sets the clip rectangle and shader
 * parameters, runs every shader pass and clears the batch. Render state is captured from the
 * context when a batch starts, so a later change forces a new batch.
 */
#include <gr/RenderBatcher.h>
#include <gr/Context.h>
#include <gr/ContextObject.h>
#include <gr/Image.h>
#include <gr/Shader.h>
#include <gr/Texture.h>

namespace gr
{

RenderBatcher::RenderBatcher(Context* context) :
	m_type(BATCH_IMAGES),
	m_context(context),
	m_enabled(true),
	m_hasUV(false)
{
}

RenderBatcher::~RenderBatcher()
{
}

// A batch continues only while the current render state matches the snapshot taken at its first
// item, and while the new item supplies UVs and colours exactly when the batch has them, so the
// vertex arrays stay the same length.
bool RenderBatcher::canJoin(Type type, Shader* shader, const math::float2* uv, const math::float4* colours, Image* image) const
{
	const RenderState2D& cur = m_context->getRenderState2D();
	return image == m_image.get() &&
		shader == m_shader.get() &&
		type == m_type &&
		!(cur.clipRect != m_state.clipRect) &&
		cur.alphaFactor == m_state.alphaFactor &&
		cur.colorSaturation == m_state.colorSaturation &&
		cur.transform == m_state.transform &&
		(colours != nullptr) == !m_colours.empty() &&
		(uv != nullptr) == m_hasUV;
}

void RenderBatcher::render(Type type, Shader* shader, const math::float3* positions, const math::float2* uv,
	const math::float4* colours, Image* image)
{
	// Counts every image item, whether or not it joins the current batch.
	if (type == BATCH_IMAGES)
		m_context->stats.batchedSprites += 1;

	if (!m_positions.empty() && !canJoin(type, shader, uv, colours, image))
		flush();

	add(type, shader, positions, uv, colours, image);
}

void RenderBatcher::add(Type type, Shader* shader, const math::float3* positions, const math::float2* uv,
	const math::float4* colours, Image* image)
{
	// The first item of a batch fixes its type, shader, image, state snapshot and whether it
	// carries UVs.
	if (m_positions.empty())
	{
		m_type = type;
		m_shader = shader;
		m_image = image;
		m_state = m_context->getRenderState2D();
		m_hasUV = uv != nullptr;
	}

	if (type == BATCH_LINES)
	{
		m_positions.push_back(positions[0]);
		m_positions.push_back(positions[1]);
		if (uv)
		{
			m_uvs.push_back(uv[0]);
			m_uvs.push_back(uv[1]);
		}
		if (colours)
		{
			m_colours.push_back(colours[0]);
			m_colours.push_back(colours[1]);
		}
		return;
	}

	// A quad's four corners become the triangles 0-1-2 and 2-1-3, so each item adds six vertices.
	static const int ORDER[6] = {0, 1, 2, 2, 1, 3};
	for (int i : ORDER)
		m_positions.push_back(positions[i]);
	if (uv)
	{
		for (int i : ORDER)
			m_uvs.push_back(uv[i]);
	}
	if (colours)
	{
		for (int i : ORDER)
			m_colours.push_back(colours[i]);
	}
}

void RenderBatcher::flush()
{
	if (!m_enabled || (!m_image && !m_shader))
		return;
	if (m_positions.empty())
	{
		reset();
		return;
	}

	if (m_type == BATCH_IMAGES)
		m_context->stats.spriteBatches += 1;
	// m_enabled stays false while drawing, so any flush reached from inside returns at once.
	m_enabled = false;

	VertexFormat vf;
	vf.addPosition(VertexFormat::DF_F3);
	if (!m_uvs.empty())
		vf.addTextureCoordinate(VertexFormat::DF_F2);
	if (!m_colours.empty())
		vf.addDiffuse(VertexFormat::DF_B4);

	const int n = int(m_positions.size());
	// The primitive gets n vertices and no indices; the context supplies it.
	lang::Ptr<Primitive> prim = m_context->getDynamicPrimitive(m_type == BATCH_LINES ? Primitive::PRIM_LINES : Primitive::PRIM_TRIANGLES, vf, n, 0);
	{
		// The write lock is held only while the arrays are copied and is released before
		// rendering.
		ContextObject::Lock lock(prim.get(), ContextObject::LOCK_WRITE);
		prim->setVertexData(VertexFormat::DT_POSITION, 0, m_positions.data(), VertexFormat::DF_F3, n);
		if (!m_uvs.empty())
			prim->setVertexData(VertexFormat::DT_TEX0, 0, m_uvs.data(), VertexFormat::DF_F2, int(m_uvs.size()));
		if (!m_colours.empty())
			prim->setVertexData(VertexFormat::DT_DIFFUSE, 0, m_colours.data(), VertexFormat::DF_F4, int(m_colours.size()));
		prim->setVertexRangeBegin(0);
		prim->setVertexRangeEnd(n);
	}

	m_context->setClipRect(m_state.clipRect);

	Shader* shader = m_shader.get();
	if (shader)
	{
		shader->setFloat("ALPHA_FACTOR", m_state.alphaFactor);
		shader->setFloat("COLOR_SATURATION", m_state.colorSaturation);
		if (m_image)
			shader->setTexture("BASEMAP", m_image->getTexture());
		prim->setShader(shader);

		const int passes = shader->begin();
		shader->setMatrix(Shader::PARAM_WORLDTM, math::float4x4(1.0f));
		// GLES1 also gets an identity view matrix.
		if (m_context->platform() == Context::PLATFORM_GLES1)
			shader->setMatrix(Shader::PARAM_VIEWTM, math::float4x4(1.0f));
		// The projection is combined with the transform snapshot taken when the batch began.
		shader->setMatrix(Shader::PARAM_PROJTM, m_context->projectionTransform() * m_state.transform);
		for (int p = 0; p < passes; ++p)
		{
			shader->beginPass(p);
			prim->render();
			shader->endPass();
		}
		shader->end();
	}

	// The batch is cleared only after drawing, and m_enabled is restored last.
	m_positions.clear();
	m_uvs.clear();
	m_colours.clear();
	m_image = nullptr;
	m_shader = nullptr;
	m_enabled = true;
}

void RenderBatcher::reset()
{
	m_enabled = false;
	m_positions.clear();
	m_uvs.clear();
	m_colours.clear();
	m_image = nullptr;
	m_shader = nullptr;
	m_hasUV = false;
	m_enabled = true;
}

} // gr
