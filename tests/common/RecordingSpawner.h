#ifndef TESTS_COMMON_RECORDINGSPAWNER_H
#define TESTS_COMMON_RECORDINGSPAWNER_H

#include <pf/Launcher.h>

#include <string>
#include <vector>

namespace testspawn
{

/** Records the programs the launcher would start; runs none. */
class RecordingSpawner : public pf::Launcher::Spawner
{
public:
	std::vector<std::vector<std::string>> spawned;

	bool spawn(const std::vector<std::string>& argv) override
	{
		spawned.push_back(argv);
		return true;
	}

	bool run(const std::vector<std::string>&, std::string* output) override
	{
		if (output)
			output->clear();
		return false;
	}
};

} // namespace testspawn

#endif // TESTS_COMMON_RECORDINGSPAWNER_H
