#include "core/class_factory.h"

#include <array>

#include "core/collections.h"
#include "core/color_item.h"
#include "core/control_tags.h"
#include "core/cxform_item.h"
#include "core/dumps.h"
#include "core/fill_styles.h"
#include "core/header_item.h"
#include "core/line_styles.h"
#include "core/matrix_item.h"
#include "core/morph_shapes.h"
#include "core/movie.h"
#include "core/numbers.h"
#include "core/object_list.h"
#include "core/pending_classes.h"
#include "core/rect_item.h"
#include "core/shape_records.h"
#include "core/shapes.h"
#include "core/strings.h"
#include "core/tags_item.h"

namespace kv {

namespace {

using Creator = std::unique_ptr<CSWFObject> (*)(CSWF* owner, uint8_t level);

template <class T>
std::unique_ptr<CSWFObject> Make(CSWF* owner, uint8_t level) {
  return std::make_unique<T>(owner, level);
}

// Stand-ins are not the full model of their class (see IsModelled).
template <class T>
std::unique_ptr<CSWFObject> MakePending(CSWF* owner, uint8_t level) {
  return std::make_unique<T>(owner, level);
}

std::unique_ptr<CSWFObject> MakeMovie(CSWF* /*owner*/, uint8_t /*level*/) {
  return std::make_unique<CSWF>();
}

struct FactoryRow {
  int classId;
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
    {kClassAdd2Action, &MakePending<CPendingAction<kClassAdd2Action>>},
    {kClassAddAction, &MakePending<CPendingAction<kClassAddAction>>},
    {kClassAndAction, &MakePending<CPendingAction<kClassAndAction>>},
    {kClassASCIIToCharAction, &MakePending<CPendingAction<kClassASCIIToCharAction>>},
    {kClassBitAndAction, &MakePending<CPendingAction<kClassBitAndAction>>},
    {kClassBitLShiftAction, &MakePending<CPendingAction<kClassBitLShiftAction>>},
    {kClassBitOrAction, &MakePending<CPendingAction<kClassBitOrAction>>},
    {kClassBitRShiftAction, &MakePending<CPendingAction<kClassBitRShiftAction>>},
    {kClassBitURShiftAction, &MakePending<CPendingAction<kClassBitURShiftAction>>},
    {kClassBitXorAction, &MakePending<CPendingAction<kClassBitXorAction>>},
    {kClassCallAction, &MakePending<CPendingAction<kClassCallAction>>},
    {kClassCallFunctionAction, &MakePending<CPendingAction<kClassCallFunctionAction>>},
    {kClassCallMethodAction, &MakePending<CPendingAction<kClassCallMethodAction>>},
    {kClassCastOpAction, &MakePending<CPendingAction<kClassCastOpAction>>},
    {kClassCharToASCIIAction, &MakePending<CPendingAction<kClassCharToASCIIAction>>},
    {kClassCharToMBASCIIAction, &MakePending<CPendingAction<kClassCharToMBASCIIAction>>},
    {kClassCloneSpriteAction, &MakePending<CPendingAction<kClassCloneSpriteAction>>},
    {kClassConstantPoolAction, &MakePending<CPendingAction<kClassConstantPoolAction>>},
    {kClassDecrementAction, &MakePending<CPendingAction<kClassDecrementAction>>},
    {kClassDefineLocal2Action, &MakePending<CPendingAction<kClassDefineLocal2Action>>},
    {kClassDefineLocalAction, &MakePending<CPendingAction<kClassDefineLocalAction>>},
    {kClassDeleteAction, &MakePending<CPendingAction<kClassDeleteAction>>},
    {kClassDelete2Action, &MakePending<CPendingAction<kClassDelete2Action>>},
    {kClassDivideAction, &MakePending<CPendingAction<kClassDivideAction>>},
    {kClassEndAction, &MakePending<CPendingAction<kClassEndAction>>},
    {kClassEndDragAction, &MakePending<CPendingAction<kClassEndDragAction>>},
    {kClassEnumerateAction, &MakePending<CPendingAction<kClassEnumerateAction>>},
    {kClassEnumerate2Action, &MakePending<CPendingAction<kClassEnumerate2Action>>},
    {kClassEqualsAction, &MakePending<CPendingAction<kClassEqualsAction>>},
    {kClassEquals2Action, &MakePending<CPendingAction<kClassEquals2Action>>},
    {kClassExtendsAction, &MakePending<CPendingAction<kClassExtendsAction>>},
    {kClassGetMemberAction, &MakePending<CPendingAction<kClassGetMemberAction>>},
    {kClassGetPropertyAction, &MakePending<CPendingAction<kClassGetPropertyAction>>},
    {kClassGetTimeAction, &MakePending<CPendingAction<kClassGetTimeAction>>},
    {kClassGetVariableAction, &MakePending<CPendingAction<kClassGetVariableAction>>},
    {kClassGreaterAction, &MakePending<CPendingAction<kClassGreaterAction>>},
    {kClassImplementsOpAction, &MakePending<CPendingAction<kClassImplementsOpAction>>},
    {kClassIncrementAction, &MakePending<CPendingAction<kClassIncrementAction>>},
    {kClassInitArrayAction, &MakePending<CPendingAction<kClassInitArrayAction>>},
    {kClassInitObjectAction, &MakePending<CPendingAction<kClassInitObjectAction>>},
    {kClassInstanceOfAction, &MakePending<CPendingAction<kClassInstanceOfAction>>},
    {kClassLessAction, &MakePending<CPendingAction<kClassLessAction>>},
    {kClassLess2Action, &MakePending<CPendingAction<kClassLess2Action>>},
    {kClassMBASCIIToCharAction, &MakePending<CPendingAction<kClassMBASCIIToCharAction>>},
    {kClassMBCharToASCIIAction, &MakePending<CPendingAction<kClassMBCharToASCIIAction>>},
    {kClassMBStringExtractAction, &MakePending<CPendingAction<kClassMBStringExtractAction>>},
    {kClassMBStringLengthAction, &MakePending<CPendingAction<kClassMBStringLengthAction>>},
    {kClassModuloAction, &MakePending<CPendingAction<kClassModuloAction>>},
    {kClassMultiplyAction, &MakePending<CPendingAction<kClassMultiplyAction>>},
    {kClassNewMethodAction, &MakePending<CPendingAction<kClassNewMethodAction>>},
    {kClassNewObjectAction, &MakePending<CPendingAction<kClassNewObjectAction>>},
    {kClassNextFrameAction, &MakePending<CPendingAction<kClassNextFrameAction>>},
    {kClassNotAction, &MakePending<CPendingAction<kClassNotAction>>},
    {kClassOrAction, &MakePending<CPendingAction<kClassOrAction>>},
    {kClassPlayAction, &MakePending<CPendingAction<kClassPlayAction>>},
    {kClassPopAction, &MakePending<CPendingAction<kClassPopAction>>},
    {kClassPreviousFrameAction, &MakePending<CPendingAction<kClassPreviousFrameAction>>},
    {kClassPushDuplicateAction, &MakePending<CPendingAction<kClassPushDuplicateAction>>},
    {kClassRandomNumberAction, &MakePending<CPendingAction<kClassRandomNumberAction>>},
    {kClassReMoveSpriteAction, &MakePending<CPendingAction<kClassReMoveSpriteAction>>},
    {kClassReturnAction, &MakePending<CPendingAction<kClassReturnAction>>},
    {kClassSetMemberAction, &MakePending<CPendingAction<kClassSetMemberAction>>},
    {kClassSetPropertyAction, &MakePending<CPendingAction<kClassSetPropertyAction>>},
    {kClassSetTargetAction, &MakePending<CPendingAction<kClassSetTargetAction>>},
    {kClassSetTarget2Action, &MakePending<CPendingAction<kClassSetTarget2Action>>},
    {kClassSetVariableAction, &MakePending<CPendingAction<kClassSetVariableAction>>},
    {kClassStackSwapAction, &MakePending<CPendingAction<kClassStackSwapAction>>},
    {kClassStartDragAction, &MakePending<CPendingAction<kClassStartDragAction>>},
    {kClassStopAction, &MakePending<CPendingAction<kClassStopAction>>},
    {kClassStopSoundsAction, &MakePending<CPendingAction<kClassStopSoundsAction>>},
    {kClassStrictEqualsAction, &MakePending<CPendingAction<kClassStrictEqualsAction>>},
    {kClassStringAddAction, &MakePending<CPendingAction<kClassStringAddAction>>},
    {kClassStringEqualsAction, &MakePending<CPendingAction<kClassStringEqualsAction>>},
    {kClassStringExtractAction, &MakePending<CPendingAction<kClassStringExtractAction>>},
    {kClassStringGreaterAction, &MakePending<CPendingAction<kClassStringGreaterAction>>},
    {kClassStringLengthAction, &MakePending<CPendingAction<kClassStringLengthAction>>},
    {kClassStringLessAction, &MakePending<CPendingAction<kClassStringLessAction>>},
    {kClassSubtractAction, &MakePending<CPendingAction<kClassSubtractAction>>},
    {kClassTargetPathAction, &MakePending<CPendingAction<kClassTargetPathAction>>},
    {kClassThrowAction, &MakePending<CPendingAction<kClassThrowAction>>},
    {kClassToggleQualityAction, &MakePending<CPendingAction<kClassToggleQualityAction>>},
    {kClassToIntegerAction, &MakePending<CPendingAction<kClassToIntegerAction>>},
    {kClassToNumberAction, &MakePending<CPendingAction<kClassToNumberAction>>},
    {kClassToStringAction, &MakePending<CPendingAction<kClassToStringAction>>},
    {kClassTraceAction, &MakePending<CPendingAction<kClassTraceAction>>},
    {kClassTypeOfAction, &MakePending<CPendingAction<kClassTypeOfAction>>},
    {kClassDefineFunctionAction, &MakePending<CPendingAction<kClassDefineFunctionAction>>},
    {kClassDefineFunction2Action, &MakePending<CPendingAction<kClassDefineFunction2Action>>},
    {kClassGetURLAction, &MakePending<CPendingAction<kClassGetURLAction>>},
    {kClassGetURL2Action, &MakePending<CPendingAction<kClassGetURL2Action>>},
    {kClassGoToFrameAction, &MakePending<CPendingAction<kClassGoToFrameAction>>},
    {kClassGoToFrame2Action, &MakePending<CPendingAction<kClassGoToFrame2Action>>},
    {kClassGoToLabelAction, &MakePending<CPendingAction<kClassGoToLabelAction>>},
    {kClassIfAction, &MakePending<CPendingAction<kClassIfAction>>},
    {kClassJumpAction, &MakePending<CPendingAction<kClassJumpAction>>},
    {kClassPushAction, &MakePending<CPendingAction<kClassPushAction>>},
    {kClassStoreRegister2Action, &MakePending<CPendingAction<kClassStoreRegister2Action>>},
    {kClassTryAction, &MakePending<CPendingAction<kClassTryAction>>},
    {kClassUnknownAction, &MakePending<CPendingAction<kClassUnknownAction>>},
    {kClassWaitForFrameAction, &MakePending<CPendingAction<kClassWaitForFrameAction>>},
    {kClassWaitForFrame2Action, &MakePending<CPendingAction<kClassWaitForFrame2Action>>},
    {kClassWithAction, &MakePending<CPendingAction<kClassWithAction>>},
    {kClassRegisterParamS, &MakePending<CPendingItem<kClassRegisterParamS>>},
    {kClassRegisterParam, &MakePending<CPendingItem<kClassRegisterParam>>},
    {kClassPushObject, &MakePending<CPendingItem<kClassPushObject>>},
    {kClassPushProperty, &MakePending<CPendingItem<kClassPushProperty>>},
    {kClassPopX, &MakePending<CPendingItem<kClassPopX>>},
    {kClassPopY, &MakePending<CPendingItem<kClassPopY>>},
    {kClassPopXScale, &MakePending<CPendingItem<kClassPopXScale>>},
    {kClassPopYScale, &MakePending<CPendingItem<kClassPopYScale>>},
    {kClassPopCurrentFrame, &MakePending<CPendingItem<kClassPopCurrentFrame>>},
    {kClassPopTotalFrames, &MakePending<CPendingItem<kClassPopTotalFrames>>},
    {kClassPopAplha, &MakePending<CPendingItem<kClassPopAplha>>},
    {kClassPopVisibility, &MakePending<CPendingItem<kClassPopVisibility>>},
    {kClassPopWidth, &MakePending<CPendingItem<kClassPopWidth>>},
    {kClassPopHeight, &MakePending<CPendingItem<kClassPopHeight>>},
    {kClassPopRotation, &MakePending<CPendingItem<kClassPopRotation>>},
    {kClassPopTarget, &MakePending<CPendingItem<kClassPopTarget>>},
    {kClassPopLoadedFrames, &MakePending<CPendingItem<kClassPopLoadedFrames>>},
    {kClassPopName, &MakePending<CPendingItem<kClassPopName>>},
    {kClassPopDropTarget, &MakePending<CPendingItem<kClassPopDropTarget>>},
    {kClassPopURL, &MakePending<CPendingItem<kClassPopURL>>},
    {kClassPopHighQuality, &MakePending<CPendingItem<kClassPopHighQuality>>},
    {kClassPopShowFocusRectangle, &MakePending<CPendingItem<kClassPopShowFocusRectangle>>},
    {kClassPopSoundBufferTime, &MakePending<CPendingItem<kClassPopSoundBufferTime>>},
    {kClassPopQuality, &MakePending<CPendingItem<kClassPopQuality>>},
    {kClassPopXMouse, &MakePending<CPendingItem<kClassPopXMouse>>},
    {kClassPopYMouse, &MakePending<CPendingItem<kClassPopYMouse>>},
    {kClassPopWthIt, &MakePending<CPendingItem<kClassPopWthIt>>},
    {kClassPONull, &MakePending<CPendingItem<kClassPONull>>},
    {kClassPONone, &MakePending<CPendingItem<kClassPONone>>},
    {kClassPOString, &MakePending<CPendingItem<kClassPOString>>},
    {kClassPOStoreRegister, &MakePending<CPendingItem<kClassPOStoreRegister>>},
    {kClassPOBoolean, &MakePending<CPendingItem<kClassPOBoolean>>},
    {kClassPODouble, &MakePending<CPendingItem<kClassPODouble>>},
    {kClassPOU32, &MakePending<CPendingItem<kClassPOU32>>},
    {kClassPODictionaryU8, &MakePending<CPendingItem<kClassPODictionaryU8>>},
    {kClassPODictionaryU16, &MakePending<CPendingItem<kClassPODictionaryU16>>},
    {kClassPOFloat, &MakePending<CPendingItem<kClassPOFloat>>},
    {kClassPushArrayItems, &MakePending<CPendingItem<kClassPushArrayItems>>},
    {kClassAssetTag, &Make<CAssetTag>},
    {kClassBitsLossLessTag, &MakePending<CPendingTag<kClassBitsLossLessTag>>},
    {kClassDefineBitsTag, &MakePending<CPendingTag<kClassDefineBitsTag>>},
    {kClassDefineBitsJPEG2Tag, &MakePending<CPendingTag<kClassDefineBitsJPEG2Tag>>},
    {kClassDefineBitsJPEG3Tag, &MakePending<CPendingTag<kClassDefineBitsJPEG3Tag>>},
    {kClassDefineBitsLossLessTag, &MakePending<CPendingTag<kClassDefineBitsLossLessTag>>},
    {kClassDefineBitsLossLess2Tag, &MakePending<CPendingTag<kClassDefineBitsLossLess2Tag>>},
    {kClassDefineButtonTag, &MakePending<CPendingTag<kClassDefineButtonTag>>},
    {kClassDefineButton2Tag, &MakePending<CPendingTag<kClassDefineButton2Tag>>},
    {kClassDefineButtonCXFormTag, &MakePending<CPendingTag<kClassDefineButtonCXFormTag>>},
    {kClassDefineButtonSoundTag, &MakePending<CPendingTag<kClassDefineButtonSoundTag>>},
    {kClassDefineEditTextTag, &MakePending<CPendingTag<kClassDefineEditTextTag>>},
    {kClassDefineFontTag, &MakePending<CPendingTag<kClassDefineFontTag>>},
    {kClassDefineFont2Tag, &MakePending<CPendingTag<kClassDefineFont2Tag>>},
    {kClassDefineFontInfoTag, &MakePending<CPendingTag<kClassDefineFontInfoTag>>},
    {kClassDefineFontInfo2Tag, &MakePending<CPendingTag<kClassDefineFontInfo2Tag>>},
    {kClassDefineMorphShapeTag, &Make<CDefineMorphShapeTag>},
    {kClassDefineShapeTag, &Make<CDefineShapeTag>},
    {kClassDefineShape2Tag, &Make<CDefineShape2Tag>},
    {kClassDefineShape3Tag, &Make<CDefineShape3Tag>},
    {kClassDefineSoundTag, &MakePending<CPendingTag<kClassDefineSoundTag>>},
    {kClassDefineSoundStreamHeadTag, &MakePending<CPendingTag<kClassDefineSoundStreamHeadTag>>},
    {kClassDefineSpriteTag, &Make<CDefineSpriteTag>},
    {kClassDefineTextTag, &MakePending<CPendingTag<kClassDefineTextTag>>},
    {kClassDefineText2Tag, &MakePending<CPendingTag<kClassDefineText2Tag>>},
    {kClassDefineVideoStreamTag, &MakePending<CPendingTag<kClassDefineVideoStreamTag>>},
    {kClassDoActionTag, &MakePending<CPendingTag<kClassDoActionTag>>},
    {kClassDoInitActionsTag, &MakePending<CPendingTag<kClassDoInitActionsTag>>},
    {kClassEnableDebuggerTag, &Make<CEnableDebuggerTag>},
    {kClassEnableDebugger2Tag, &Make<CEnableDebugger2Tag>},
    {kClassEndTag, &Make<CEndTag>},
    {kClassExportAssetsTag, &Make<CExportAssetsTag>},
    {kClassFontInfoTag, &MakePending<CPendingTag<kClassFontInfoTag>>},
    {kClassFrameLabelTag, &Make<CFrameLabelTag>},
    {kClassImportAssetsTag, &Make<CImportAssetsTag>},
    {kClassJPEGTablesTag, &MakePending<CPendingTag<kClassJPEGTablesTag>>},
    {kClassPlaceObjectTag, &MakePending<CPendingTag<kClassPlaceObjectTag>>},
    {kClassPlaceObject2Tag, &MakePending<CPendingTag<kClassPlaceObject2Tag>>},
    {kClassProtectTag, &Make<CProtectTag>},
    {kClassReMoveObjectTag, &MakePending<CPendingTag<kClassReMoveObjectTag>>},
    {kClassReMoveObject2Tag, &MakePending<CPendingTag<kClassReMoveObject2Tag>>},
    {kClassSetBackGroundColorTag, &Make<CSetBackGroundColorTag>},
    {kClassSetTabIndex, &Make<CSetTabIndex>},
    {kClassShapeTag, &Make<CShapeTag>},
    {kClassShowFrameTag, &Make<CShowFrameTag>},
    {kClassSoundStreamBlockTag, &MakePending<CPendingTag<kClassSoundStreamBlockTag>>},
    {kClassSoundStreamHeadTag, &MakePending<CPendingTag<kClassSoundStreamHeadTag>>},
    {kClassSoundStreamHead2Tag, &MakePending<CPendingTag<kClassSoundStreamHead2Tag>>},
    {kClassStartSoundTag, &MakePending<CPendingTag<kClassStartSoundTag>>},
    {kClassTextTag, &MakePending<CPendingTag<kClassTextTag>>},
    {kClassUnKnownTag, &Make<CUnKnownTag>},
    {kClassVideoFrameTag, &MakePending<CPendingTag<kClassVideoFrameTag>>},
    {kClassAssetItem, &Make<CAssetItem>},
    {kClassAssetsItem, &Make<CAssetsItem>},
    {kClassBitsLossLessItem, &MakePending<CPendingItem<kClassBitsLossLessItem>>},
    {kClassZDumpItem, &Make<CZDumpItem>},
    {kClassJPEGDataItem, &MakePending<CPendingItem<kClassJPEGDataItem>>},
    {kClassJPEGDataWithTableItem, &MakePending<CPendingItem<kClassJPEGDataWithTableItem>>},
    {kClassActionsItem, &MakePending<CPendingItem<kClassActionsItem>>},
    {kClassButtonRecord, &MakePending<CPendingItem<kClassButtonRecord>>},
    {kClassButtonRecordsItem, &MakePending<CPendingItem<kClassButtonRecordsItem>>},
    {kClassMatrixItem, &Make<CMatrixItem>},
    {kClassCXFormItem, &Make<CCXFormItem>},
    {kClassButtonCondActionItem, &MakePending<CPendingItem<kClassButtonCondActionItem>>},
    {kClassButtonCondActionsItem, &MakePending<CPendingItem<kClassButtonCondActionsItem>>},
    {kClassSoundParametersItem, &MakePending<CPendingItem<kClassSoundParametersItem>>},
    {kClassSoundEnvelopeItem, &MakePending<CPendingItem<kClassSoundEnvelopeItem>>},
    {kClassSoundEnvelopeRecordsItem, &MakePending<CPendingItem<kClassSoundEnvelopeRecordsItem>>},
    {kClassSoundInfoItem, &MakePending<CPendingItem<kClassSoundInfoItem>>},
    {kClassSoundDataItem, &MakePending<CPendingItem<kClassSoundDataItem>>},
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
    {kClassGlyphShapeTableItem, &MakePending<CPendingItem<kClassGlyphShapeTableItem>>},
    {kClassPascalStringItem, &Make<CPascalStringItem>},
    {kClassRectTableItem, &MakePending<CPendingItem<kClassRectTableItem>>},
    {kClassFontCodeTableItem, &MakePending<CPendingItem<kClassFontCodeTableItem>>},
    {kClassFontTableAdvancedItem, &MakePending<CPendingItem<kClassFontTableAdvancedItem>>},
    {kClassKerningRecordItem, &MakePending<CPendingItem<kClassKerningRecordItem>>},
    {kClassKerningRecordsItem, &MakePending<CPendingItem<kClassKerningRecordsItem>>},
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
    {kClassGlyphEntryItem, &MakePending<CPendingItem<kClassGlyphEntryItem>>},
    {kClassTextRecordType0Item, &MakePending<CPendingItem<kClassTextRecordType0Item>>},
    {kClassTextRecordType1Item, &MakePending<CPendingItem<kClassTextRecordType1Item>>},
    {kClassTextRecordsItem, &MakePending<CPendingItem<kClassTextRecordsItem>>},
    {kClassAudioDataItem, &MakePending<CPendingItem<kClassAudioDataItem>>},
    {kClassPlayBackParametersItem, &MakePending<CPendingItem<kClassPlayBackParametersItem>>},
    {kClassShapeWithStyleItem, &Make<CShapeWithStyleItem>},
    {kClassClipEventFlagsItem, &MakePending<CPendingItem<kClassClipEventFlagsItem>>},
    {kClassClipActionsRecordItem, &MakePending<CPendingItem<kClassClipActionsRecordItem>>},
    {kClassClipActionsRecordsItem, &MakePending<CPendingItem<kClassClipActionsRecordsItem>>},
    {kClassClipActionsItem, &MakePending<CPendingItem<kClassClipActionsItem>>},
    {kClassFreeCharacterTag, &Make<CFreeCharacterTag>},
    {kClassNoSmoothTiledBitMapItem, &Make<CNoSmoothTiledBitMapItem>},
    {kClassNoSmoothClippedBitMapItem, &Make<CNoSmoothClippedBitMapItem>},
    {kClassNumber, nullptr},
    {kClassUInt8, &Make<CUInt8>},
    {kClassFloat16, &Make<CFloat16>},
    {kClassFloat, &Make<CFloat>},
    {kClassDouble, &Make<CDouble>},
    {kClassPlaceObject3Tag, &MakePending<CPendingTag<kClassPlaceObject3Tag>>},
    {kClassFilterListItem, &MakePending<CPendingItem<kClassFilterListItem>>},
    {kClassFilterItem, &MakePending<CPendingItem<kClassFilterItem>>},
    {kClassFilter, nullptr},
    {kClassGradientFilter, nullptr},
    {kClassDropShadowFilter, &MakePending<CPendingItem<kClassDropShadowFilter>>},
    {kClassBlurFilter, &MakePending<CPendingItem<kClassBlurFilter>>},
    {kClassGlowFilter, &MakePending<CPendingItem<kClassGlowFilter>>},
    {kClassBevelFilter, &MakePending<CPendingItem<kClassBevelFilter>>},
    {kClassGradientGlowFilter, &MakePending<CPendingItem<kClassGradientGlowFilter>>},
    {kClassConvolutionFilter, &MakePending<CPendingItem<kClassConvolutionFilter>>},
    {kClassColorMatrixFilter, &MakePending<CPendingItem<kClassColorMatrixFilter>>},
    {kClassGradientBevelFilter, &MakePending<CPendingItem<kClassGradientBevelFilter>>},
    {kClassDefineShape4Tag, &Make<CDefineShape4Tag>},
    {kClassLineStyle2Item, &Make<CLineStyle2Item>},
    {kClassFocalGradientItem, &Make<CFocalGradientItem>},
    {kClassFocalRadialGradientItem, &Make<CFocalRadialGradientItem>},
    {kClassDefineMorphShape2Tag, &Make<CDefineMorphShape2Tag>},
    {kClassDefineFont3Tag, &MakePending<CPendingTag<kClassDefineFont3Tag>>},
    {kClassDefineFontAlignZonesTag, &MakePending<CPendingTag<kClassDefineFontAlignZonesTag>>},
    {kClassCSMTextSettings, &MakePending<CPendingTag<kClassCSMTextSettings>>},
    {kClassZoneDataItem, &MakePending<CPendingItem<kClassZoneDataItem>>},
    {kClassZoneRecordItem, &MakePending<CPendingItem<kClassZoneRecordItem>>},
    {kClassZoneTableItem, &MakePending<CPendingItem<kClassZoneTableItem>>},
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
    {kClassDefineFontNameTag, &MakePending<CPendingTag<kClassDefineFontNameTag>>},
    {kClassStartSound2Tag, &MakePending<CPendingTag<kClassStartSound2Tag>>},
    {kClassSWFTable, nullptr},
};

static_assert(std::size(kFactory) == kClassCount);

constexpr bool RowsInIdOrder() {
  for (int i = 0; i < kClassCount; ++i)
    if (kFactory[i].classId != i) return false;
  return true;
}
static_assert(RowsInIdOrder(), "factory rows must be in class id order");

}  // namespace

std::unique_ptr<CSWFObject> CreateObject(uint8_t level, CSWF* owner, int classId) {
  if (classId < 0 || classId >= kClassCount) return nullptr;
  const Creator create = kFactory[classId].create;
  if (create == nullptr) return nullptr;
  try {
    return create(owner, level);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool IsModelled(int classId) {
  if (classId < 0 || classId >= kClassCount || kFactory[classId].create == nullptr) return false;
  // Stand-ins answer their id but are built from the pending templates.
  auto probe = kFactory[classId].create(nullptr, 255);
  return dynamic_cast<const PendingMarker*>(probe.get()) == nullptr;
}

void DestroyObject(CSWFObject* p) {
  delete p;
}

}  // namespace kv
