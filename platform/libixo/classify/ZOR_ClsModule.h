// A classification module in memory: its header, classes (each with a rule
// tree) and the tree of class groups. Reads and writes the module file and
// its XML form, checks it, and classifies files: by class rules in manual
// mode, one class per extension or per owner in the automatic modes.
// Classes and top-level groups are found by name through an index.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "classify/ZOR_ClsModuleInfo.h"
#include "rules/ZOR_ClsCategoryModule.h"
#include "rules/ZOR_SearchRuleFactory.h"

class ZOR_ClsClass;
class ZOR_ClsClassGroup;
class ZOR_ConfigObj;
class ZOR_Event;
class ZOR_FileTask;
class ZOR_IxoConfig;
class ZOR_IxoConfigUser;
class ZOR_XmlElement;
class ZOR_XmlExporter;

class ZOR_ClsModule : public ZOR_ClsModuleInfo, public ZOR_ClsCategoryModule {
public:
    explicit ZOR_ClsModule(ZOR_IxoConfigUser* user);
    ~ZOR_ClsModule() override;

    int Load(const char* path) override;
    int LoadQzv(const char* path);
    int LoadXml(const char* path);
    // Written with the key; mode 0600 unless another is given (the default
    // modules of the product, which hold no secret, are 0644).
    int Save(const char* path, uint32_t mode = 0600);
    int Export(const char* path, uint32_t mode = 0600);
    int ExportXml(ZOR_IxoConfig* config, const char* path);
    int ExportXml(ZOR_XmlExporter* exporter);

    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);
    int SerializeGroupList(ZOR_ConfigObj* obj);
    int DeserializeGroupList(ZOR_ConfigObj* obj);
    int SerializeClassList(ZOR_ConfigObj* obj);
    int DeserializeClassList(ZOR_ConfigObj* obj);
    int ImportXml(ZOR_XmlElement* elem);
    int ImportXmlClassList(ZOR_XmlElement* elem);
    int ImportXmlGroupList(ZOR_XmlElement* elem);
    int Validate() override;

    int ClearAll();
    int AddClass(const char* name, ZOR_ClsClass** cls);
    int DeleteClass(const char* name);
    int GetClass(const char* name, ZOR_ClsClass** cls) const;
    int AddGroup(const char* name, ZOR_ClsClassGroup** group);
    int DeleteGroup(const char* name);
    int GetGroup(const char* name, ZOR_ClsClassGroup** group) const;
    const std::vector<std::unique_ptr<ZOR_ClsClass>>& GetClassList() const { return m_classes; }
    const std::vector<std::unique_ptr<ZOR_ClsClassGroup>>& GetGroupList() const { return m_groups; }
    ZOR_SearchRuleFactory* GetRuleFactory() { return &m_factory; }
    ZOR_ClsClassGroup* GetMasterGroup() const { return m_master; }

    // Prepares the rule tree of every class for evaluation (again, after the
    // classes were edited). Manual classification prepares the classes once
    // by itself. 0 when a class cannot be prepared (reported; that class
    // claims no file, the others are prepared).
    int PrepareRules();

    int DoClassify(ZOR_FileTask* task, ZOR_Event* cancel, std::vector<ZOR_ClsClass*>* result);
    int DoClassifyManual(ZOR_FileTask* task, ZOR_Event* cancel, std::vector<ZOR_ClsClass*>* result);
    int DoClassifyAuto(ZOR_FileTask* task, ZOR_Event* cancel, std::vector<ZOR_ClsClass*>* result);
    int GenerateClassName(ZOR_FileTask* task, char* name, uint32_t size);
    int GenerateClassNameByExtension(ZOR_FileTask* task, char* name, uint32_t size);
    int GenerateClassNameByUser(ZOR_FileTask* task, char* name, uint32_t size);

    int BuildClassList(const char* groupPath, const char* className, std::vector<ZOR_ClsClass*>* out);
    int GetCategoryById(const char* idPath, uint32_t pos, ZOR_ClsClassGroup** group, ZOR_ClsClass** cls);
    uint32_t CalcClassRefCount(const char* className) const;
    int GetClassGroups(ZOR_ClsClass* cls, std::vector<ZOR_ClsClassGroup*>* out);
    int GetTopLevelGroupName(const char* className, char* buf, uint32_t size) const;

    // The category rule's view.
    int BuildCategoryClassList(const char* groupPath, const char* className,
                               std::vector<ZOR_ClsCategoryClass*>* out) override;
    int GetCategoryClasses(std::vector<ZOR_ClsCategoryClass*>* out) override;

private:
    // A new class of that name, appended and indexed; NULL (reported) when
    // the name is empty or taken.
    ZOR_ClsClass* NewClass(const char* name);
    bool Rekey(ZOR_ClsClass* cls, const char* key);
    bool Rekey(ZOR_ClsClassGroup* group, const std::string& key);
    void Drop(ZOR_ClsClass* cls);
    void Drop(ZOR_ClsClassGroup* group, const std::string& key);
    // The class of that name, made once (under the lock) when missing.
    ZOR_ClsClass* FindOrAddClass(const std::string& name, uint32_t type, ZOR_ClsClassGroup* group, const char* failure);

    ZOR_IxoConfigUser* m_user;
    ZOR_ClsClassGroup* m_master = nullptr;
    std::mutex m_lock;             // classification's preparation, look-up or creation of a class
    bool m_rulesPrepared = false;  // every class added by AddClass or a load is prepared
    std::vector<std::unique_ptr<ZOR_ClsClassGroup>> m_groups;
    std::vector<std::unique_ptr<ZOR_ClsClass>> m_classes;
    std::unordered_map<std::string, ZOR_ClsClassGroup*> m_groupIndex;
    std::unordered_map<std::string, ZOR_ClsClass*> m_classIndex;
    uint32_t m_nextGroupId = 0;
    uint32_t m_nextClassId = 0;
    ZOR_SearchRuleFactory m_factory;
};
