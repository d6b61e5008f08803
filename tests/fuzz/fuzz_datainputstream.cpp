// Fuzzes io::DataInputStream: the input's first byte picks a sequence of
// typed reads, the rest is the data. Any outcome but a value or an
// io::IOException (a crash, a hang, another exception) is a fault.
#include <io/ByteArrayInputStream.h>
#include <io/DataInputStream.h>
#include <io/IOException.h>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const uint8_t program = data[0];
	io::ByteArrayInputStream source(data + 1, static_cast<int>(size - 1));
	io::DataInputStream in(source);
	try
	{
		// Each step reads one kind of value chosen by two bits of the program
		// byte rotated by the step, until the data ends.
		for (int step = 0; step < 4096; ++step)
		{
			const int op = ((program >> (step % 7)) + step) % 10;
			switch (op)
			{
			case 0: in.readInt(); break;
			case 1: in.readShort(); break;
			case 2: in.readByte(); break;
			case 3: in.readChar(); break;
			case 4: in.readUTF(); break;
			case 5:
			{
				char buf[64];
				in.readUTF(buf, sizeof(buf));
				break;
			}
			case 6: in.readChars(in.readByte()); break;
			case 7:
				in.readFloat();
				in.readDouble();
				break;
			case 8: in.readBoolean(); break;
			case 9: in.skip(in.readChar()); break;
			}
		}
	}
	catch (const io::IOException&)
	{
	}
	return 0;
}
