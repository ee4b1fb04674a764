// One node of a module's tree of class groups: a name, an id unique among
// its siblings (never reused), owned subgroups and references to classes of
// its module, so that one class can sit in several groups. References are
// found by class name through an index.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ClsClass;
class ZOR_ClsModule;
class ZOR_ConfigObj;
class ZOR_XmlElement;
class ZOR_XmlExporter;

class ZOR_ClsClassGroup : public ZOR_Object {
public:
    ZOR_ClsClassGroup(ZOR_ClsModule* module, ZOR_ClsClassGroup* parent);
    ~ZOR_ClsClassGroup() override;

    const char* GetGroupName() const { return m_name.c_str(); }
    void SetGroupName(const char* name);
    uint32_t GetGroupId() const { return m_groupId; }
    void SetGroupId(uint32_t id) { m_groupId = id; }
    ZOR_ClsClassGroup* GetParentGroup() const { return m_parent; }
    const std::vector<std::unique_ptr<ZOR_ClsClassGroup>>& GetGroupList() const { return m_groups; }
    const std::vector<ZOR_ClsClass*>& GetClassList() const { return m_classes; }
    uint32_t GetGroupCount() const { return static_cast<uint32_t>(m_groups.size()); }
    uint32_t GetClassCount() const { return static_cast<uint32_t>(m_classes.size()); }
    uint32_t GetTotalClassCount() const;

    int ClearAll();
    int AddGroup(const char* name, ZOR_ClsClassGroup** group);
    int DeleteGroup(const char* name);
    int GetGroup(const char* name, ZOR_ClsClassGroup** group) const;
    int AddClass(ZOR_ClsClass* cls);
    int DeleteClass(const char* name);
    int GetClass(const char* name, ZOR_ClsClass** cls) const;
    int FindClass(const char* name) const;
    int IsClassInGroup(const char* name) const { return FindClass(name); }
    uint32_t CalcClassRefCount(const char* name) const;
    int GetClassGroups(ZOR_ClsClass* cls, std::vector<ZOR_ClsClassGroup*>* out);
    int BuildClassList(std::vector<ZOR_ClsClass*>* out) const;

    int BuildFullPath(char* buf, uint32_t size, uint32_t* len) const;
    int BuildFullName(char* buf, uint32_t size, uint32_t* len) const;
    int BuildFullId(char* buf, uint32_t size, uint32_t* len) const;
    int BuildFullFilePath(char* buf, uint32_t size, uint32_t* len) const;
    int GetCategoryById(const char* idPath, uint32_t pos, ZOR_ClsClassGroup** group, ZOR_ClsClass** cls);

    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);
    int SerializeGroupList(ZOR_ConfigObj* obj);
    int DeserializeGroupList(ZOR_ConfigObj* obj);
    int SerializeClassList(ZOR_ConfigObj* obj);
    int DeserializeClassList(ZOR_ConfigObj* obj);
    int ImportXml(ZOR_XmlElement* elem);
    int ImportXmlGroupList(ZOR_XmlElement* elem);
    int ImportXmlClassList(ZOR_XmlElement* elem);
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter);
    int Validate() const;

    // The "GroupList" form of a list of groups, for a group's subgroups and a
    // module's top-level groups; owner names the caller in the messages.
    static int SerializeGroups(const std::vector<std::unique_ptr<ZOR_ClsClassGroup>>& groups, ZOR_ConfigObj* obj,
                               const char* owner);
    // The child elements of elem with that (upper-case) name, in order.
    static std::vector<ZOR_XmlElement*> ChildElements(ZOR_XmlElement* elem, const char* name);

    // Nesting below a group is bounded so that a hostile module cannot exhaust the stack.
    static constexpr uint32_t kMaxDepth = 64;

private:
    uint32_t Depth() const;
    // Writes the path from the top group down, one piece per level.
    int BuildPath(char* buf, uint32_t size, uint32_t* len, std::string (*piece)(const ZOR_ClsClassGroup&)) const;
    ZOR_ClsClassGroup* AppendGroup(std::unique_ptr<ZOR_ClsClassGroup> group);

    std::string m_name;
    uint32_t m_groupId = 0xFFFFFFFFu;
    ZOR_ClsClassGroup* m_parent;
    ZOR_ClsModule* m_module;
    std::vector<ZOR_ClsClass*> m_classes;                         // not owned
    std::unordered_map<std::string, ZOR_ClsClass*> m_classIndex;  // m_classes by name
    std::vector<std::unique_ptr<ZOR_ClsClassGroup>> m_groups;
    uint32_t m_nextGroupId = 0;
};
