/*
 * Builds model objects from integer class ids through a constant table indexed directly by id.
 * CreateObject checks the range, takes the creator from the row and calls it, and the caller owns
 * the result; IsModelled answers from the same table without building anything. A null creator
 * marks an id for which no object can be made. Compile-time checks tie the table's length and
 * order to the ids, which is what lets a lookup be a single array access. The list classes create
 * their elements by id through CreateObject.
 */
#include "core/class_factory.h"

#include <array>

#include "core/actions/action_tags.h"
#include "core/actions/actions.h"
#include "core/actions/clip_actions.h"
#include "core/bitmaps.h"
#include "core/buttons.h"
#include "core/collections.h"
#include "core/color_item.h"
#include "core/control_tags.h"
#include "core/cxform_item.h"
#include "core/dumps.h"
#include "core/edit_text.h"
#include "core/fill_styles.h"
#include "core/filters.h"
#include "core/font_info.h"
#include "core/font_tables.h"
#include "core/fonts.h"
#include "core/header_item.h"
#include "core/line_styles.h"
#include "core/matrix_item.h"
#include "core/morph_shapes.h"
#include "core/movie.h"
#include "core/numbers.h"
#include "core/object_list.h"
#include "core/place_object.h"
#include "core/rect_item.h"
#include "core/shape_records.h"
#include "core/shapes.h"
#include "core/sounds.h"
#include "core/strings.h"
#include "core/tags_item.h"
#include "core/texts.h"
#include "core/video.h"

namespace kv {

namespace {

using Creator = std::unique_ptr<CSWFObject> (*)(CSWF* owner, uint8_t level);

// The address of each instance has the type Creator, so classes of many types fit in one table
// column. T must derive from CSWFObject, because the new object is handed back through a base
// pointer, and it must be constructible from an owner and a level. A class that has to be built in
// another way gets its own function, as CSWF does with MakeMovie.
template <class T>
std::unique_ptr<CSWFObject> Make(CSWF* owner, uint8_t level) {
  // Just these two arguments are passed, so further constructor parameters take their defaults. A
  // plain CSWFItems made here, for example, starts with the element class kClassSWFItem, and a
  // caller that wants other elements must call SetElementClass before reading.
  return std::make_unique<T>(owner, level);
}

// Has the Creator signature so that it can stand in the table, but drops both arguments: a movie
// made through the factory does not receive the owner or the level that was given to CreateObject.
std::unique_ptr<CSWFObject> MakeMovie(CSWF* /*owner*/, uint8_t /*level*/) {
  // The default constructor alone decides the initial state, so asking for kClassSWF with level 6
  // and an owner, or with level 8 and no owner, runs the same construction.
  return std::make_unique<CSWF>();
}

// A row holds just an int and a function pointer, so the whole table can be constexpr. It
// therefore needs no run-time initialization, is ready even for code that runs during static
// start-up, and can be read inside a static_assert.
struct FactoryRow {
  // The lookup does not read this field, since the row's position already stands for the id. It
  // exists for RowsInIdOrder to compare with that position, so a misplaced row stops the build
  // instead of making objects of another class.
  int classId;
  // Null means that the id is known but nothing can be made for it, as with kClassSWFStream,
  // kClassNumber and kClassFilter. It has to be tested before the call, because calling a null
  // function pointer is undefined behaviour. Replacing a null with a creator is enough to make
  // both CreateObject and IsModelled accept the id.
  Creator create;
};

// One row per class id, in id order.
constexpr FactoryRow kFactory[] = {
    {kClassUnknownObject, nullptr},
    {kClassLowCoreObject, nullptr},
    {kClassSWFObject, &Make<CSWFObject>},
    {kClassSWFStream, nullptr},
    {kClassSWF, &MakeMovie},
    {kClassSWFItem, &Make<CSWFItem>},
    {kClassHeaderItem, &Make<CHeaderItem>},
    {kClassRectItem, &Make<CRectItem>},
    {kClassTag, &Make<CTag>},
    {kClassAction, &Make<CAction>},
    {kClassTagsItem, &Make<CTagsItem>},
    {kClassSWFItems, &Make<CSWFItems>},
    {kClassSWFItemsUnCountable, &Make<CSWFItemsUnCountable>},
    {kClassSWFItemsCountable, &Make<CSWFItemsCountable>},
    {kClassSWFItemsDefineCountable, &Make<CSWFItemsDefineCountable>},
    {kClassSWFItemsAutoCountable, &Make<CSWFItemsAutoCountable>},
    {kClassSWFItemsByteCount, &Make<CSWFItemsByteCount>},
    {kClassSWFItemsWordCount, &Make<CSWFItemsWordCount>},
    {kClassSWFItemsByteWordCount, &Make<CSWFItemsByteWordCount>},
    {kClassStringMainItem, &Make<CStringMainItem>},
    {kClass0TrmStringItem, &Make<C0TrmStringItem>},
    {kClass0TrmStringsItem, &Make<C0TrmStringsItem>},
    {kClassDumpItem, &Make<CDumpItem>},
    {kClassAdd2Action, &Make<CAdd2Action>},
    {kClassAddAction, &Make<CAddAction>},
    {kClassAndAction, &Make<CAndAction>},
    {kClassASCIIToCharAction, &Make<CASCIIToCharAction>},
    {kClassBitAndAction, &Make<CBitAndAction>},
    {kClassBitLShiftAction, &Make<CBitLShiftAction>},
    {kClassBitOrAction, &Make<CBitOrAction>},
    {kClassBitRShiftAction, &Make<CBitRShiftAction>},
    {kClassBitURShiftAction, &Make<CBitURShiftAction>},
    {kClassBitXorAction, &Make<CBitXorAction>},
    {kClassCallAction, &Make<CCallAction>},
    {kClassCallFunctionAction, &Make<CCallFunctionAction>},
    {kClassCallMethodAction, &Make<CCallMethodAction>},
    {kClassCastOpAction, &Make<CCastOpAction>},
    {kClassCharToASCIIAction, &Make<CCharToASCIIAction>},
    {kClassCharToMBASCIIAction, &Make<CCharToMBASCIIAction>},
    {kClassCloneSpriteAction, &Make<CCloneSpriteAction>},
    {kClassConstantPoolAction, &Make<CConstantPoolAction>},
    {kClassDecrementAction, &Make<CDecrementAction>},
    {kClassDefineLocal2Action, &Make<CDefineLocal2Action>},
    {kClassDefineLocalAction, &Make<CDefineLocalAction>},
    {kClassDeleteAction, &Make<CDeleteAction>},
    {kClassDelete2Action, &Make<CDelete2Action>},
    {kClassDivideAction, &Make<CDivideAction>},
    {kClassEndAction, &Make<CEndAction>},
    {kClassEndDragAction, &Make<CEndDragAction>},
    {kClassEnumerateAction, &Make<CEnumerateAction>},
    {kClassEnumerate2Action, &Make<CEnumerate2Action>},
    {kClassEqualsAction, &Make<CEqualsAction>},
    {kClassEquals2Action, &Make<CEquals2Action>},
    {kClassExtendsAction, &Make<CExtendsAction>},
    {kClassGetMemberAction, &Make<CGetMemberAction>},
    {kClassGetPropertyAction, &Make<CGetPropertyAction>},
    {kClassGetTimeAction, &Make<CGetTimeAction>},
    {kClassGetVariableAction, &Make<CGetVariableAction>},
    {kClassGreaterAction, &Make<CGreaterAction>},
    {kClassImplementsOpAction, &Make<CImplementsOpAction>},
    {kClassIncrementAction, &Make<CIncrementAction>},
    {kClassInitArrayAction, &Make<CInitArrayAction>},
    {kClassInitObjectAction, &Make<CInitObjectAction>},
    {kClassInstanceOfAction, &Make<CInstanceOfAction>},
    {kClassLessAction, &Make<CLessAction>},
    {kClassLess2Action, &Make<CLess2Action>},
    {kClassMBASCIIToCharAction, &Make<CMBASCIIToCharAction>},
    {kClassMBCharToASCIIAction, &Make<CMBCharToASCIIAction>},
    {kClassMBStringExtractAction, &Make<CMBStringExtractAction>},
    {kClassMBStringLengthAction, &Make<CMBStringLengthAction>},
    {kClassModuloAction, &Make<CModuloAction>},
    {kClassMultiplyAction, &Make<CMultiplyAction>},
    {kClassNewMethodAction, &Make<CNewMethodAction>},
    {kClassNewObjectAction, &Make<CNewObjectAction>},
    {kClassNextFrameAction, &Make<CNextFrameAction>},
    {kClassNotAction, &Make<CNotAction>},
    {kClassOrAction, &Make<COrAction>},
    {kClassPlayAction, &Make<CPlayAction>},
    {kClassPopAction, &Make<CPopAction>},
    {kClassPreviousFrameAction, &Make<CPreviousFrameAction>},
    {kClassPushDuplicateAction, &Make<CPushDuplicateAction>},
    {kClassRandomNumberAction, &Make<CRandomNumberAction>},
    {kClassReMoveSpriteAction, &Make<CReMoveSpriteAction>},
    {kClassReturnAction, &Make<CReturnAction>},
    {kClassSetMemberAction, &Make<CSetMemberAction>},
    {kClassSetPropertyAction, &Make<CSetPropertyAction>},
    {kClassSetTargetAction, &Make<CSetTargetAction>},
    {kClassSetTarget2Action, &Make<CSetTarget2Action>},
    {kClassSetVariableAction, &Make<CSetVariableAction>},
    {kClassStackSwapAction, &Make<CStackSwapAction>},
    {kClassStartDragAction, &Make<CStartDragAction>},
    {kClassStopAction, &Make<CStopAction>},
    {kClassStopSoundsAction, &Make<CStopSoundsAction>},
    {kClassStrictEqualsAction, &Make<CStrictEqualsAction>},
    {kClassStringAddAction, &Make<CStringAddAction>},
    {kClassStringEqualsAction, &Make<CStringEqualsAction>},
    {kClassStringExtractAction, &Make<CStringExtractAction>},
    {kClassStringGreaterAction, &Make<CStringGreaterAction>},
    {kClassStringLengthAction, &Make<CStringLengthAction>},
    {kClassStringLessAction, &Make<CStringLessAction>},
    {kClassSubtractAction, &Make<CSubtractAction>},
    {kClassTargetPathAction, &Make<CTargetPathAction>},
    {kClassThrowAction, &Make<CThrowAction>},
    {kClassToggleQualityAction, &Make<CToggleQualityAction>},
    {kClassToIntegerAction, &Make<CToIntegerAction>},
    {kClassToNumberAction, &Make<CToNumberAction>},
    {kClassToStringAction, &Make<CToStringAction>},
    {kClassTraceAction, &Make<CTraceAction>},
    {kClassTypeOfAction, &Make<CTypeOfAction>},
    {kClassDefineFunctionAction, &Make<CDefineFunctionAction>},
    {kClassDefineFunction2Action, &Make<CDefineFunction2Action>},
    {kClassGetURLAction, &Make<CGetURLAction>},
    {kClassGetURL2Action, &Make<CGetURL2Action>},
    {kClassGoToFrameAction, &Make<CGoToFrameAction>},
    {kClassGoToFrame2Action, &Make<CGoToFrame2Action>},
    {kClassGoToLabelAction, &Make<CGoToLabelAction>},
    {kClassIfAction, &Make<CIfAction>},
    {kClassJumpAction, &Make<CJumpAction>},
    {kClassPushAction, &Make<CPushAction>},
    {kClassStoreRegister2Action, &Make<CStoreRegister2Action>},
    {kClassTryAction, &Make<CTryAction>},
    {kClassUnknownAction, &Make<CUnKnownAction>},
    {kClassWaitForFrameAction, &Make<CWaitForFrameAction>},
    {kClassWaitForFrame2Action, &Make<CWaitForFrame2Action>},
    {kClassWithAction, &Make<CWithAction>},
    {kClassRegisterParamS, &Make<CRegisterParamS>},
    {kClassRegisterParam, &Make<CRegisterParam>},
    {kClassPushObject, &Make<CPushObject>},
    {kClassPushProperty, &Make<CPushProperty>},
    {kClassPopX, &Make<CPopX>},
    {kClassPopY, &Make<CPopY>},
    {kClassPopXScale, &Make<CPopXScale>},
    {kClassPopYScale, &Make<CPopYScale>},
    {kClassPopCurrentFrame, &Make<CPopCurrentFrame>},
    {kClassPopTotalFrames, &Make<CPopTotalFrames>},
    {kClassPopAplha, &Make<CPopAplha>},
    {kClassPopVisibility, &Make<CPopVisibility>},
    {kClassPopWidth, &Make<CPopWidth>},
    {kClassPopHeight, &Make<CPopHeight>},
    {kClassPopRotation, &Make<CPopRotation>},
    {kClassPopTarget, &Make<CPopTarget>},
    {kClassPopLoadedFrames, &Make<CPopLoadedFrames>},
    {kClassPopName, &Make<CPopName>},
    {kClassPopDropTarget, &Make<CPopDropTarget>},
    {kClassPopURL, &Make<CPopURL>},
    {kClassPopHighQuality, &Make<CPopHighQuality>},
    {kClassPopShowFocusRectangle, &Make<CPopShowFocusRectangle>},
    {kClassPopSoundBufferTime, &Make<CPopSoundBufferTime>},
    {kClassPopQuality, &Make<CPopQuality>},
    {kClassPopXMouse, &Make<CPopXMouse>},
    {kClassPopYMouse, &Make<CPopYMouse>},
    {kClassPopWthIt, &Make<CPopWthIt>},
    {kClassPONull, &Make<CPONull>},
    {kClassPONone, &Make<CPONone>},
    {kClassPOString, &Make<CPOString>},
    {kClassPOStoreRegister, &Make<CPOStoreRegister>},
    {kClassPOBoolean, &Make<CPOBoolean>},
    {kClassPODouble, &Make<CPODouble>},
    {kClassPOU32, &Make<CPOU32>},
    {kClassPODictionaryU8, &Make<CPODictionaryU8>},
    {kClassPODictionaryU16, &Make<CPODictionaryU16>},
    {kClassPOFloat, &Make<CPOFloat>},
    {kClassPushArrayItems, &Make<CPushArrayItems>},
    {kClassAssetTag, &Make<CAssetTag>},
    {kClassBitsLossLessTag, &Make<CBitsLossLessTag>},
    {kClassDefineBitsTag, &Make<CDefineBitsTag>},
    {kClassDefineBitsJPEG2Tag, &Make<CDefineBitsJPEG2Tag>},
    {kClassDefineBitsJPEG3Tag, &Make<CDefineBitsJPEG3Tag>},
    {kClassDefineBitsLossLessTag, &Make<CDefineBitsLossLessTag>},
    {kClassDefineBitsLossLess2Tag, &Make<CDefineBitsLossLess2Tag>},
    {kClassDefineButtonTag, &Make<CDefineButtonTag>},
    {kClassDefineButton2Tag, &Make<CDefineButton2Tag>},
    {kClassDefineButtonCXFormTag, &Make<CDefineButtonCXFormTag>},
    {kClassDefineButtonSoundTag, &Make<CDefineButtonSoundTag>},
    {kClassDefineEditTextTag, &Make<CDefineEditTextTag>},
    {kClassDefineFontTag, &Make<CDefineFontTag>},
    {kClassDefineFont2Tag, &Make<CDefineFont2Tag>},
    {kClassDefineFontInfoTag, &Make<CDefineFontInfoTag>},
    {kClassDefineFontInfo2Tag, &Make<CDefineFontInfo2Tag>},
    {kClassDefineMorphShapeTag, &Make<CDefineMorphShapeTag>},
    {kClassDefineShapeTag, &Make<CDefineShapeTag>},
    {kClassDefineShape2Tag, &Make<CDefineShape2Tag>},
    {kClassDefineShape3Tag, &Make<CDefineShape3Tag>},
    {kClassDefineSoundTag, &Make<CDefineSoundTag>},
    {kClassDefineSoundStreamHeadTag, &Make<CDefineSoundStreamHeadTag>},
    {kClassDefineSpriteTag, &Make<CDefineSpriteTag>},
    {kClassDefineTextTag, &Make<CDefineTextTag>},
    {kClassDefineText2Tag, &Make<CDefineText2Tag>},
    {kClassDefineVideoStreamTag, &Make<CDefineVideoStreamTag>},
    {kClassDoActionTag, &Make<CDoActionTag>},
    {kClassDoInitActionsTag, &Make<CDoInitActionsTag>},
    {kClassEnableDebuggerTag, &Make<CEnableDebuggerTag>},
    {kClassEnableDebugger2Tag, &Make<CEnableDebugger2Tag>},
    {kClassEndTag, &Make<CEndTag>},
    {kClassExportAssetsTag, &Make<CExportAssetsTag>},
    {kClassFontInfoTag, &Make<CFontInfoTag>},
    {kClassFrameLabelTag, &Make<CFrameLabelTag>},
    {kClassImportAssetsTag, &Make<CImportAssetsTag>},
    {kClassJPEGTablesTag, &Make<CJPEGTablesTag>},
    {kClassPlaceObjectTag, &Make<CPlaceObjectTag>},
    {kClassPlaceObject2Tag, &Make<CPlaceObject2Tag>},
    {kClassProtectTag, &Make<CProtectTag>},
    {kClassReMoveObjectTag, &Make<CReMoveObjectTag>},
    {kClassReMoveObject2Tag, &Make<CReMoveObject2Tag>},
    {kClassSetBackGroundColorTag, &Make<CSetBackGroundColorTag>},
    {kClassSetTabIndex, &Make<CSetTabIndex>},
    {kClassShapeTag, &Make<CShapeTag>},
    {kClassShowFrameTag, &Make<CShowFrameTag>},
    {kClassSoundStreamBlockTag, &Make<CSoundStreamBlockTag>},
    {kClassSoundStreamHeadTag, &Make<CSoundStreamHeadTag>},
    {kClassSoundStreamHead2Tag, &Make<CSoundStreamHead2Tag>},
    {kClassStartSoundTag, &Make<CStartSoundTag>},
    {kClassTextTag, &Make<CTextTag>},
    {kClassUnKnownTag, &Make<CUnKnownTag>},
    {kClassVideoFrameTag, &Make<CVideoFrameTag>},
    {kClassAssetItem, &Make<CAssetItem>},
    {kClassAssetsItem, &Make<CAssetsItem>},
    {kClassBitsLossLessItem, &Make<CBitsLossLessItem>},
    {kClassZDumpItem, &Make<CZDumpItem>},
    {kClassJPEGDataItem, &Make<CJPEGDataItem>},
    {kClassJPEGDataWithTableItem, &Make<CJPEGDataWithTableItem>},
    {kClassActionsItem, &Make<CActionsItem>},
    {kClassButtonRecord, &Make<CButtonRecord>},
    {kClassButtonRecordsItem, &Make<CButtonRecordsItem>},
    {kClassMatrixItem, &Make<CMatrixItem>},
    {kClassCXFormItem, &Make<CCXFormItem>},
    {kClassButtonCondActionItem, &Make<CButtonCondActionItem>},
    {kClassButtonCondActionsItem, &Make<CButtonCondActionsItem>},
    {kClassSoundParametersItem, &Make<CSoundParametersItem>},
    {kClassSoundEnvelopeItem, &Make<CSoundEnvelopeItem>},
    {kClassSoundEnvelopeRecordsItem, &Make<CSoundEnvelopeRecordsItem>},
    {kClassSoundInfoItem, &Make<CSoundInfoItem>},
    {kClassSoundDataItem, &Make<CSoundDataItem>},
    {kClassColorItem, &Make<CColorItem>},
    {kClassLineStyleItem, &Make<CLineStyleItem>},
    {kClassLineStyleArrayItem, &Make<CLineStyleArrayItem>},
    {kClassGradRecordItem, &Make<CGradRecordItem>},
    {kClassGradientItem, &Make<CGradientItem>},
    {kClassCurvedEdgeRecordItem, &Make<CCurvedEdgeRecordItem>},
    {kClassStraightedEdgeRecordItem, &Make<CStraightedEdgeRecordItem>},
    {kClassFillGradientItem, &Make<CFillGradientItem>},
    {kClassRadialGradientItem, &Make<CRadialGradientItem>},
    {kClassLinearGradientItem, &Make<CLinearGradientItem>},
    {kClassFillBitMapItem, &Make<CFillBitMapItem>},
    {kClassTiledBitMapItem, &Make<CTiledBitMapItem>},
    {kClassClippedBitMapItem, &Make<CClippedBitMapItem>},
    {kClassFillStyleItem, &Make<CFillStyleItem>},
    {kClassFillStyleArrayItem, &Make<CFillStyleArrayItem>},
    {kClassStyleChangeRecordItem, &Make<CStyleChangeRecordItem>},
    {kClassShapeItem, &Make<CShapeItem>},
    {kClassGlyphShapeTableItem, &Make<CGlyphShapeTableItem>},
    {kClassPascalStringItem, &Make<CPascalStringItem>},
    {kClassRectTableItem, &Make<CRectTableItem>},
    {kClassFontCodeTableItem, &Make<CFontCodeTableItem>},
    {kClassFontTableAdvancedItem, &Make<CFontTableAdvancedItem>},
    {kClassKerningRecordItem, &Make<CKerningRecordItem>},
    {kClassKerningRecordsItem, &Make<CKerningRecordsItem>},
    {kClassMorphColorItem, &Make<CMorphColorItem>},
    {kClassMorphGradRecordItem, &Make<CMorphGradRecordItem>},
    {kClassMorphGradientItem, &Make<CMorphGradientItem>},
    {kClassMorphFillGradientItem, &Make<CMorphFillGradientItem>},
    {kClassMorphRadialGradientItem, &Make<CMorphRadialGradientItem>},
    {kClassMorphLinearGradientItem, &Make<CMorphLinearGradientItem>},
    {kClassMorphFillBitMapItem, &Make<CMorphFillBitMapItem>},
    {kClassMorphTiledBitMapItem, &Make<CMorphTiledBitMapItem>},
    {kClassMorphClippedBitMapItem, &Make<CMorphClippedBitMapItem>},
    {kClassMorphFillStyleItem, &Make<CMorphFillStyleItem>},
    {kClassMorphFillStylesItem, &Make<CMorphFillStylesItem>},
    {kClassMorphLineStyleItem, &Make<CMorphLineStyleItem>},
    {kClassMorphLineStylesItem, &Make<CMorphLineStylesItem>},
    {kClassGlyphEntryItem, &Make<CGlyphEntryItem>},
    {kClassTextRecordType0Item, &Make<CTextRecordType0Item>},
    {kClassTextRecordType1Item, &Make<CTextRecordType1Item>},
    {kClassTextRecordsItem, &Make<CTextRecordsItem>},
    {kClassAudioDataItem, &Make<CAudioDataItem>},
    {kClassPlayBackParametersItem, &Make<CPlayBackParametersItem>},
    {kClassShapeWithStyleItem, &Make<CShapeWithStyleItem>},
    {kClassClipEventFlagsItem, &Make<CClipEventFlagsItem>},
    {kClassClipActionsRecordItem, &Make<CClipActionsRecordItem>},
    {kClassClipActionsRecordsItem, &Make<CClipActionsRecordsItem>},
    {kClassClipActionsItem, &Make<CClipActionsItem>},
    {kClassFreeCharacterTag, &Make<CFreeCharacterTag>},
    {kClassNoSmoothTiledBitMapItem, &Make<CNoSmoothTiledBitMapItem>},
    {kClassNoSmoothClippedBitMapItem, &Make<CNoSmoothClippedBitMapItem>},
    {kClassNumber, nullptr},
    {kClassUInt8, &Make<CUInt8>},
    {kClassFloat16, &Make<CFloat16>},
    {kClassFloat, &Make<CFloat>},
    {kClassDouble, &Make<CDouble>},
    {kClassPlaceObject3Tag, &Make<CPlaceObject3Tag>},
    {kClassFilterListItem, &Make<CFilterListItem>},
    {kClassFilterItem, &Make<CFilterItem>},
    {kClassFilter, nullptr},
    {kClassGradientFilter, nullptr},
    {kClassDropShadowFilter, &Make<CDropShadowFilter>},
    {kClassBlurFilter, &Make<CBlurFilter>},
    {kClassGlowFilter, &Make<CGlowFilter>},
    {kClassBevelFilter, &Make<CBevelFilter>},
    {kClassGradientGlowFilter, &Make<CGradientGlowFilter>},
    {kClassConvolutionFilter, &Make<CConvolutionFilter>},
    {kClassColorMatrixFilter, &Make<CColorMatrixFilter>},
    {kClassGradientBevelFilter, &Make<CGradientBevelFilter>},
    {kClassDefineShape4Tag, &Make<CDefineShape4Tag>},
    {kClassLineStyle2Item, &Make<CLineStyle2Item>},
    {kClassFocalGradientItem, &Make<CFocalGradientItem>},
    {kClassFocalRadialGradientItem, &Make<CFocalRadialGradientItem>},
    {kClassDefineMorphShape2Tag, &Make<CDefineMorphShape2Tag>},
    {kClassDefineFont3Tag, &Make<CDefineFont3Tag>},
    {kClassDefineFontAlignZonesTag, &Make<CDefineFontAlignZonesTag>},
    {kClassCSMTextSettings, &Make<CCSMTextSettings>},
    {kClassZoneDataItem, &Make<CZoneDataItem>},
    {kClassZoneRecordItem, &Make<CZoneRecordItem>},
    {kClassZoneTableItem, &Make<CZoneTableItem>},
    {kClassImportAssets2Tag, &Make<CImportAssets2Tag>},
    {kClassDefineScalingGridTag, &Make<CDefineScalingGridTag>},
    {kClassMetadataTag, &Make<CMetadataTag>},
    {kClassFileAttributesTag, &Make<CFileAttributesTag>},
    {kClassMorphLineStyle2Item, &Make<CMorphLineStyle2Item>},
    {kClassMorphNoSmoothTiledBitMapItem, &Make<CMorphNoSmoothTiledBitMapItem>},
    {kClassMorphNoSmoothClippedBitMapItem, &Make<CMorphNoSmoothClippedBitMapItem>},
    {kClassMorphFocalGradientItem, &Make<CMorphFocalGradientItem>},
    {kClassMorphFocalRadialGradientItem, &Make<CMorphFocalRadialGradientItem>},
    {kClassScriptLimitsTag, &Make<CScriptLimitsTag>},
    {kClassIdNameRecordItem, &Make<CIdNameRecordItem>},
    {kClassIdNameMapItem, &Make<CIdNameMapItem>},
    {kClassSymbolClassTag, &Make<CSymbolClassTag>},
    {kClassDoAbcTag, &Make<CDoAbcTag>},
    {kClassDoAbc2Tag, &Make<CDoAbc2Tag>},
    {kClassSWFItemsEncodedU32Count, &Make<CSWFItemsEncodedU32Count>},
    {kClassEU32IdNameMapItem, &Make<CEU32IdNameMapItem>},
    {kClassEU32IdNameRecordItem, &Make<CEU32IdNameRecordItem>},
    {kClassDefineSceneAndFrameLabelDataTag, &Make<CDefineSceneAndFrameLabelDataTag>},
    {kClassDefineBinaryDataTag, &Make<CDefineBinaryDataTag>},
    {kClassDefineFontNameTag, &Make<CDefineFontNameTag>},
    {kClassStartSound2Tag, &Make<CStartSound2Tag>},
    {kClassSWFTable, nullptr},
};

// The array takes its length from its initializer, so an id added without a row would leave it one
// short, and CreateObject, which tests ids against kClassCount, would index past the end for the
// last id. The size says nothing about order: two swapped rows keep it unchanged, so the order
// needs a check of its own.
static_assert(std::size(kFactory) == kClassCount);

// Compares the id in each row with the row's index. The first row has index 0, so
// kClassUnknownObject must be 0, and by the same count kClassSWF must be 4 and kClassSWFItem 5. If
// those last two rows were swapped, the loop would stop at i = 4, where classId would be 5, and
// return false. Duplicate ids fail as well, because one id cannot equal two indexes.
constexpr bool RowsInIdOrder() {
  // The bound is the number of ids, not the length of the array. With too few rows the loop would
  // read past the end, which is not allowed in a constant expression, so that case is a compile
  // error too and not a wrong answer.
  for (int i = 0; i < kClassCount; ++i)
    if (kFactory[i].classId != i) return false;
  // Together with the size check, getting here means that the ids from 0 to kClassCount - 1 have
  // exactly one row each, so kFactory[id] is the row of that id.
  return true;
}
// A new row has to stand at the index equal to its id. Appended at the end, it needs the id that
// equalled kClassCount before the addition, and kClassCount must grow by one with it.
static_assert(RowsInIdOrder(), "factory rows must be in class id order");

}  // namespace

// Null has two causes that the caller cannot tell apart: no creator for the id, or no memory.
// CSWFItems::CreateElement accordingly reports the same message for both. As an example, id 3 is
// in range but belongs to kClassSWFStream, whose creator is null, so the result is null; id 5
// yields a CSWFItem with the given owner and level.
std::unique_ptr<CSWFObject> CreateObject(uint8_t level, CSWF* owner, int classId) {
  // Has to come before the table access, since the signed id is used as the index unchanged. Both
  // -1 and kClassCount are refused, and kClassCount - 1 is the last id let through.
  if (classId < 0 || classId >= kClassCount) return nullptr;
  // Because position equals id, this one read is the whole dispatch and costs the same for the
  // first class as for the last.
  const Creator create = kFactory[classId].create;
  // An id without a creator gives the same result as an id out of range, so callers have one
  // failure value to handle.
  if (create == nullptr) return nullptr;
  // make_unique throws when memory runs out, while callers of the factory expect a null pointer,
  // so the exception is turned into one here. The block covers the whole construction, so a
  // bad_alloc raised inside a constructor is caught too. Exceptions of other types pass through to
  // the caller.
  try {
    // The arguments change places: CreateObject takes the level first, creators take the owner
    // first. A mix-up would not compile, since a uint8_t variable does not convert to a pointer.
    return create(owner, level);
  } catch (const std::bad_alloc&) {
    // No half-built object is left behind on this path: when a constructor throws, the language
    // destroys the parts already built and the new expression gives the storage back.
    return nullptr;
  }
}

// False means that CreateObject returns null for this id, because both apply the same range and
// the same pointer test. True is no promise of an object, as CreateObject can still return null
// when memory runs out.
bool IsModelled(int classId) {
  // The order of the tests matters: && stops at the first false, so an id out of range does not
  // reach the table. For id 3 the range tests pass and the null creator gives false; for id 2 the
  // creator is &Make<CSWFObject> and the result is true.
  return classId >= 0 && classId < kClassCount && kFactory[classId].create != nullptr;
}

// Takes over ownership of p, which must come from new or from release() on a unique_ptr. An object
// still held by a unique_ptr would be deleted twice. Null is allowed, as delete then does nothing.
void DestroyObject(CSWFObject* p) {
  delete p;
}

}  // namespace kv
