#ifndef IO_FILEFORMAT_H
#define IO_FILEFORMAT_H

#include <string>

namespace io
{

/** Kinds of files known by their extension. */
enum FileFormat
{
	FILEFORMAT_UNKNOWN = 0,
	FILEFORMAT_BMP = 1,
	FILEFORMAT_TGA = 2,
	FILEFORMAT_JPG = 3,
	FILEFORMAT_DDS = 4,
	FILEFORMAT_PSD = 5,
	FILEFORMAT_PNG = 6,
	FILEFORMAT_PCX = 7,
	FILEFORMAT_PNM = 8,
	FILEFORMAT_GIF = 9,
	FILEFORMAT_TIF = 10,
	FILEFORMAT_PVR = 11,
	FILEFORMAT_WAV = 12,
	FILEFORMAT_MP3 = 13,
	FILEFORMAT_HGR = 14,
	FILEFORMAT_RAW = 15,
	FILEFORMAT_COUNT
};

/**
 * Format from the text after the last '.' of the name (upper-cased);
 * FILEFORMAT_UNKNOWN when there is none or it is not recognised.
 */
FileFormat guessFileFormat(const std::string& fileName);

/** Name of the format ("JPG" for FILEFORMAT_JPG); "UNKNOWN" for values out of range. */
const char* toString(FileFormat format);

} // io

#endif
