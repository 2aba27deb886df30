#pragma once
// Reading a whole document from the text reader (the node kinds read
// themselves through TXmlNode::ParseStream).
#include "xml/XmlNode.h"

class TXmlDocument;
class TXmlParser;

// After a "<": which kind of node the tag starts (xeError when none).
TXmlNodeKind XmlClassifyTag(TXmlParser& parser);

// Reads root-level nodes into the (emptied) document until the input ends or
// reading has to stop; runs the repair pass when RepairStructure is on.
void XmlReadDocument(TXmlDocument& document, TXmlParser& parser);
