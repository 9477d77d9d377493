// The component object: interface identity, aggregation, reference counts
// and destruction, through the class factory as a host gets it.
#include <gtest/gtest.h>

#include <atomic>

#include "component.h"
#include "module/module.h"
#include "object/object.h"

namespace iu {
namespace {

using test::ComponentTest;

class ObjectTest : public ComponentTest {};

// The null check has to come before the identifier is looked at, or the unknown identifier would
// answer E_NOINTERFACE.
TEST_F(ObjectTest, NullOutPointerIsRefusedForEveryIdentifierAndCountsNothing) {
  const IID unknownIid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (const IID* iid : {&IID_IImageUtility, &IID_IImageBounds, &IID_IImageFiles, &IID_IUnknown, &unknownIid})
    EXPECT_EQ(utility->QueryInterface(*iid, nullptr), E_POINTER);
  // The count is still the one the fixture took plus its bounds reference.
  EXPECT_EQ(utility->AddRef(), 3u);
  EXPECT_EQ(utility->Release(), 2u);
}

TEST_F(ObjectTest, UnknownIdentifierStoresNull) {
  const IID unknownIid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // A non-null start value, so that the null afterwards proves the call wrote it.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(utility->QueryInterface(unknownIid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

// The count runs 2 (fixture), 3 after the query, 4 after b->AddRef, then 3 when utility->Release
// takes back the reference added through b. This needs one counter behind both interfaces. The
// closing Releases bring it back to 2.
TEST_F(ObjectTest, BothInterfacesShareOneCountAndOneIdentity) {
  IImageBounds* b = nullptr;
  ASSERT_EQ(utility->QueryInterface(IID_IImageBounds, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(b->AddRef(), 4u);  // fixture's two references, this query and this AddRef
  EXPECT_EQ(utility->Release(), 3u);
  IUnknown* viaUtility = nullptr;
  IUnknown* viaBounds = nullptr;
  ASSERT_EQ(utility->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaUtility)), S_OK);
  ASSERT_EQ(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaBounds)), S_OK);
  EXPECT_EQ(viaUtility, viaBounds);
  // The casts compare raw addresses: the identity pointer is not the utility interface's own.
  EXPECT_NE(static_cast<void*>(viaUtility), static_cast<void*>(utility));
  viaUtility->Release();
  viaBounds->Release();
  b->Release();
}

// From bounds the count goes 3, 4, 3, then 4 for again and 6 with the two IUnknown pointers.
// Releasing those three leaves 3, so the last files->Release must return the fixture's 2.
TEST_F(ObjectTest, FilesInterfaceSharesTheCountAndAnswersTheOthers) {
  IImageFiles* files = nullptr;
  ASSERT_EQ(bounds->QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(&files)), S_OK);
  EXPECT_EQ(files->AddRef(), 4u);
  EXPECT_EQ(files->Release(), 3u);
  IImageUtility* again = nullptr;
  ASSERT_EQ(files->QueryInterface(IID_IImageUtility, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again, utility);
  IUnknown* viaFiles = nullptr;
  IUnknown* viaUtility = nullptr;
  ASSERT_EQ(files->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaFiles)), S_OK);
  ASSERT_EQ(utility->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaUtility)), S_OK);
  EXPECT_EQ(viaFiles, viaUtility);
  viaFiles->Release();
  viaUtility->Release();
  again->Release();
  EXPECT_EQ(files->Release(), 2u);
}

// A second component edits and frees an image whose maker is already destroyed. Both fixture
// references must go for the maker's count to reach zero, and the members become null because they
// no longer own anything.
TEST_F(ObjectTest, ImagesOutliveTheObjectThatMadeThem) {
  DibImage* image = utility->CreateImage(3, 2, 32);
  ASSERT_NE(image, nullptr);
  IImageUtility* other = test::CreateUtility();
  ASSERT_NE(other, nullptr);
  bounds->Release();
  bounds = nullptr;
  utility->Release();  // the maker is gone
  utility = nullptr;
  EXPECT_EQ(other->SetAlpha(image, 0, 0, 3, 2, 7), S_OK);
  // The alpha is the top byte, and (2, 1) is the far corner of the 3 x 2 rectangle just filled.
  EXPECT_EQ(test::RecordPixel(image, 2, 1) >> 24, 7u);
  EXPECT_EQ(other->DestroyImage(image), S_OK);
  other->Release();
}

TEST_F(ObjectTest, NullHandlesAreRefusedBeforeAnyWork) {
  EXPECT_EQ(utility->DestroyImage(nullptr), E_INVALIDARG);
  EXPECT_EQ(utility->FreeImageWrapper(nullptr), E_INVALIDARG);
  EXPECT_EQ(utility->BlendImage(nullptr, 0, 0, 1, 1, nullptr, 0, 0), E_INVALIDARG);
  EXPECT_EQ(utility->DuplicateImage(nullptr), nullptr);
  EXPECT_EQ(utility->GetImageBitmap(nullptr), nullptr);
}

// An outer object that aggregates the component and counts its own references.
class Outer final : public IUnknown {
 public:
  // The outer object answers for IUnknown itself, which gives the aggregate a single identity.
  // Other identifiers go to inner, so inner must be set before one is asked for.
  HRESULT IMAGEUTILITY_CALL QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // Everything else is the inner object's.
    return inner->QueryInterface(riid, ppv);
  }
  ULONG IMAGEUTILITY_CALL AddRef() override { return static_cast<ULONG>(++refs); }
  // Reaching zero deletes nothing, since the test keeps this object on its stack.
  ULONG IMAGEUTILITY_CALL Release() override { return static_cast<ULONG>(--refs); }

  std::atomic<long> refs{1};
  IUnknown* inner = nullptr;
};

TEST(Aggregation, InnerInterfacesDelegateToTheOuterObject) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(module::GetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  Outer outer;
  // Only the non-delegating IUnknown can be asked for inside an aggregate.
  void* refused = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IImageUtility, &refused), E_NOINTERFACE);
  EXPECT_EQ(object::LiveObjects().load(), 1);  // the factory alone: nothing was made
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  factory->Release();
  // The inner object does not count its pointer to the outer one; otherwise the two would keep
  // each other alive.
  EXPECT_EQ(outer.refs.load(), 1);

  IImageUtility* utility = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IImageUtility, reinterpret_cast<void**>(&utility)), S_OK);
  EXPECT_EQ(outer.refs.load(), 2);  // the inner interface counted on the outer object
  IUnknown* identity = nullptr;
  // The inner interface passes this query to Outer::QueryInterface, which raises refs to 3; the
  // two Releases return it to 1.
  ASSERT_EQ(utility->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  utility->Release();
  EXPECT_EQ(outer.refs.load(), 1);

  IImageFiles* files = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(&files)), S_OK);
  EXPECT_EQ(outer.refs.load(), 2);
  ASSERT_EQ(files->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  files->Release();
  EXPECT_EQ(outer.refs.load(), 1);

  // The inner count is still 1 before this call, because the references to utility and files were
  // counted on outer.
  EXPECT_EQ(outer.inner->Release(), 0u);  // the outer object ends the inner one's life
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// The object starts with a count of zero, so whoever creates it directly must take the first
// reference. LiveObjects follows objects, not references: it stays 1 while the count falls from 2
// to 1.
TEST(ReferenceCount, ReleaseReturnsZeroOnlyWhenDestroying) {
  HRESULT result = S_OK;
  IUnknown* object = object::CreateImageUtilityObject(nullptr, &result);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(object->AddRef(), 1u);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(object::LiveObjects().load(), 1);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(object::LiveObjects().load(), 0);
}

}  // namespace
}  // namespace iu
