#pragma once
// Reading a whole document from the text reader (the node kinds read
// themselves through TXmlNode::ParseStream).
#include "xml/XmlNode.h"

class TXmlDocument;
class TXmlParser;

// After a "<": which kind of node the tag starts (xeError when none). "<?xml"
// followed by a blank is the declaration only where one may stand (the very
// start of the text); anywhere else, and for every other target that merely
// begins with "xml", it is a processing instruction.
TXmlNodeKind XmlClassifyTag(TXmlParser& parser, bool declarationAllowed = false);

// Reads root-level nodes into the (emptied) document until the input ends or
// reading has to stop; runs the repair pass when RepairStructure is on.
void XmlReadDocument(TXmlDocument& document, TXmlParser& parser);
