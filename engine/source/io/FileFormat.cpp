/*
 * Maps file names to FileFormat values by their extension, and formats back to their main names,
 * using FORMAT_NAMES indexed by the enum value.
 */
#include <io/FileFormat.h>
#include <cctype>

namespace io
{

namespace
{

struct FormatNames
{
	// Up to three names per format, with unused slots set to null.
	const char* names[3];
};

// The first name of each entry is the format's name; the others are aliases.
const FormatNames FORMAT_NAMES[FILEFORMAT_COUNT] =
	{
		{{"UNKNOWN", nullptr, nullptr}},
		{{"BMP", nullptr, nullptr}},
		{{"TGA", nullptr, nullptr}},
		{{"JPG", "JPEG", nullptr}},
		{{"DDS", nullptr, nullptr}},
		{{"PSD", nullptr, nullptr}},
		{{"PNG", nullptr, nullptr}},
		{{"PCX", nullptr, nullptr}},
		{{"PNM", nullptr, nullptr}},
		{{"GIF", nullptr, nullptr}},
		{{"TIF", "TIFF", nullptr}},
		{{"PVR", nullptr, nullptr}},
		{{"WAV", nullptr, nullptr}},
		{{"MP3", nullptr, nullptr}},
		{{"HGR", nullptr, nullptr}},
		{{"RAW", nullptr, nullptr}},
};

} // namespace

FileFormat guessFileFormat(const std::string& fileName)
{
	// rfind uses the last dot, so "a.tar.png" gives "png"; "file." gives an empty extension that
	// matches no name.
	const size_t dot = fileName.rfind('.');
	if (dot == std::string::npos)
		return FILEFORMAT_UNKNOWN;

	std::string ext = fileName.substr(dot + 1);
	// Upper-casing makes the match case-insensitive; for example "photo.jpeg" matches the JPEG
	// alias in row 3.
	for (char& c : ext)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

	for (int f = 0; f < FILEFORMAT_COUNT; ++f)
	{
		for (const char* name : FORMAT_NAMES[f].names)
		{
			if (name && ext == name)
				return static_cast<FileFormat>(f);
		}
	}
	return FILEFORMAT_UNKNOWN;
}

const char* toString(FileFormat format)
{
	// Values outside the table give "UNKNOWN".
	if (format < 0 || format >= FILEFORMAT_COUNT)
		return FORMAT_NAMES[FILEFORMAT_UNKNOWN].names[0];
	return FORMAT_NAMES[format].names[0];
}

} // io
