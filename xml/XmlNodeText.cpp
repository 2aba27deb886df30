// A node written on its own as XML text.
#include "XmlCodePages.h"
#include "XmlDocument.h"
#include "XmlNode.h"
#include "XmlStreams.h"
#include "XmlWriter.h"

Utf8String TXmlNode::WriteToString() {
  TXmlStringStream stream;
  {
    TXmlWriter writer(Document(), &stream, 256);
    writer.SetEncoding(seUTF8, 0);
    WriteStream(writer);
    writer.Flush();
  }
  return stream.DataString();
}
