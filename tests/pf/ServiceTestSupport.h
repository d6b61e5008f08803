#ifndef TESTS_PF_SERVICETESTSUPPORT_H
#define TESTS_PF_SERVICETESTSUPPORT_H

// The fixture of the tests of the platform services that keep files and
// show alerts: fresh documents and bundle roots, a scripted alert presenter
// and an empty main queue for each test.

#include "TempFolder.h"

#include <io/detail/detail.h>
#include <pf/AlertPresenter.h>
#include <pf/MainQueue.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace pftest
{

class ServiceTest : public ::testing::Test
{
protected:
	std::string documents;
	std::string bundle;
	pf::ScriptedAlertPresenter alerts;
	pf::AlertPresenter* previous = nullptr;

	void SetUp() override
	{
		m_documents.reset(new testsupport::TempFolder("pf-service-docs"));
		m_bundle.reset(new testsupport::TempFolder("pf-service-bundle"));
		documents = m_documents->path();
		bundle = m_bundle->path();
		io::detail::setAppdataPath(documents);
		io::detail::setBundlePath(bundle);
		previous = pf::AlertPresenter::install(&alerts);
		drain();
	}

	void TearDown() override
	{
		drain();
		pf::AlertPresenter::install(previous);
		m_documents.reset();
		m_bundle.reset();
	}

	/** Delivers everything queued, also what the deliveries queue. */
	static void drain()
	{
		for (int i = 0; i < 100 && pf::MainQueue::pending() > 0; ++i)
			pf::MainQueue::poll();
	}

	/** Writes the file as an editor's save would: another name first, then moved, so its identity changes. */
	static void write(const std::string& path, const std::string& text)
	{
		std::ofstream(path + ".new") << text;
		std::rename((path + ".new").c_str(), path.c_str());
	}

	static std::string read(const std::string& path)
	{
		std::ifstream in(path);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}

private:
	std::unique_ptr<testsupport::TempFolder> m_documents;
	std::unique_ptr<testsupport::TempFolder> m_bundle;
};

} // namespace pftest

#endif // TESTS_PF_SERVICETESTSUPPORT_H
