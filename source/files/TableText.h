#ifndef FILES_TABLETEXT_H
#define FILES_TABLETEXT_H

#include <string>
#include <vector>

namespace io
{
class InputStream;
}

namespace lua
{
class LuaTable;
}

namespace files
{

/**
 * Runs table text (a save, a level, a definition table read into a table of
 * its own) from the stream with target as its environment; name is the
 * file's, for messages. The text is data:
 * it runs under the instruction budget, within the memory cap and within the
 * time limit (the reading thread's processor time, so a good file is never
 * refused because the process was stopped or the machine was busy), with
 * strings that have no methods, and nothing else runs while it does: the
 * collector frees garbage, but the scripts' finalisers wait until the text
 * has ended, however it ends, so none sees the hidden string methods or
 * runs in the middle of the text (a collector a script stopped stays
 * stopped). The memory cap bounds what the text holds. Text that runs
 * longer or holds more fails like any broken text (lua::LuaException, with
 * what it assigned before staying in target; past the memory cap the
 * message names the file and the cap).
 */
void readTableText(lua::LuaTable& target, io::InputStream& in, const std::string& name);

/**
 * Runs the game's own code (text read into the game table or a native
 * object's table) with target as its environment: it keeps the string
 * library and the collector, under the instruction budget and the time limit.
 */
void readCode(lua::LuaTable& target, io::InputStream& in, const std::string& name);

/**
 * Checks that the table text a writer made for path reads back: it is run
 * as readTableText would run it, in an interpreter of its own (nothing the
 * scripts see is touched), so every limit of the reader holds for it, the
 * parser's own included (constants of one chunk, registers of nested
 * constructors) as well as the instruction budget and the memory cap.
 * @exception io::IOException "Cannot save {path}: its table text would not read back ({reason})".
 */
void checkTableTextReadsBack(const std::vector<unsigned char>& text, const std::string& path);

/** Sets the time limit of the table text read from now on (processor seconds of the reading thread). */
void setTableTextTimeLimit(double seconds);

} // files

#endif // FILES_TABLETEXT_H
