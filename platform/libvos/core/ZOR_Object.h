// Root of every class: virtual destructor, Destroy, and the valid flag.
#pragma once

class ZOR_Object {
public:
    ZOR_Object() = default;
    virtual ~ZOR_Object() = default;
    ZOR_Object(const ZOR_Object&) = default;
    ZOR_Object& operator=(const ZOR_Object&) = default;

    // Deletes the object through its virtual destructor.
    virtual void Destroy() { delete this; }
    static void Destroy(ZOR_Object* obj) {
        if (obj) obj->Destroy();
    }

    int IsValid() const { return m_valid; }

protected:
    int m_valid = 0;  // 1 once every resource of the object was obtained
};
