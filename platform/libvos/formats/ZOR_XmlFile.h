// A parsed XML document: its top-level element(s) are the children of this node.
#pragma once
#include "formats/ZOR_XmlElement.h"

class ZOR_XmlFile : public ZOR_XmlElement {
public:
    ZOR_XmlFile() = default;
    // The document's root element; 0 when the file holds none.
    int GetRootElement(ZOR_XmlElement** out) const { return GetElementByPos(0, out); }
};
