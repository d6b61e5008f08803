#ifndef PF_WEBVIEWLISTENER_H
#define PF_WEBVIEWLISTENER_H

#include <string>

namespace pf
{

class WebView;

/**
 * Told what happens in one web view (pf::WebView::setListener). Called on
 * the main thread from pf::WebView::updateAll, never from inside another
 * call of the view. The listener must outlive the view or be replaced.
 */
class WebViewListener
{
public:
	WebViewListener();
	virtual ~WebViewListener();

	/** A page finished loading (ok with the page's title) or failed (not ok, empty title). Nothing by default. */
	virtual void onWebViewPageLoaded(bool ok, const std::string& title, WebView& view);

	/**
	 * The user followed a link to url: 0 leaves the page as it is, 1 loads
	 * the link in the view, 2 opens it in the system's browser and leaves
	 * the page as it is. 1 by default.
	 */
	virtual int onWebViewLinkClicked(const std::string& url, WebView& view);

	/** The page sent a message through its bridge (percent escapes decoded). Nothing by default. */
	virtual void onWebViewCallFromJavaScript(const std::string& message, WebView& view);

	/** The view this listener was given to (null until then). */
	WebView* webView() const { return m_webView; }

private:
	friend class WebView;
	WebView* m_webView;
};

} // pf

#endif // PF_WEBVIEWLISTENER_H
