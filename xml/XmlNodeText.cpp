// A node written on its own as XML text.
#include "xml/XmlCodePages.h"
#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"
#include "xml/XmlStreams.h"
#include "xml/XmlWriter.h"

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
