import type { DocumentElement, ElementType } from "./types";

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object") {
    for (const child of Object.values(value)) deepFreeze(child);
    Object.freeze(value);
  }
  return value;
}

/** One empty paragraph, without uuids: the content of every new document. */
export const EMPTY_DOCUMENT: readonly DocumentElement[] = deepFreeze([{ type: "p", children: [{ text: "" }] }]);

/** A fresh, mutable copy of the empty document. */
export function emptyDocument(): DocumentElement[] {
  return [{ type: "p", children: [{ text: "" }] }];
}

function block(type: ElementType, text: string, bold: boolean): DocumentElement {
  return { type, children: bold ? [{ text, bold: true }] : [{ text }] };
}

export const ONBOARDING_DOCUMENT_EN: readonly DocumentElement[] = deepFreeze([
  block("p", "Click the command below and press Ctrl (or Cmd) + m to see the result.", true),
  block("p", "Write ten catchy headlines about Northwind Bikes, a company that builds electric bicycles.", false),
  block(
    "p",
    "Press Ctrl + k on the sentence below to generate ideas. They will disappear after a while, so click before they fade. You can adjust the disappearing time in settings.",
    true,
  ),
  block("p", "Give me several ideas for growing the business of Northwind Bikes.", false),
  block("p", "Select the sentence below to enter a command at the bottom. Press Enter to modify the paragraph.", true),
  block(
    "p",
    "Northwind Bikes designs and builds electric bicycles for city commuters. The company is led by its founder and chief executive, Mara Lind, a former racing cyclist. Its best-known models are the Breeze city bike and the Summit cargo bike. Northwind runs a network of more than two hundred service workshops across Europe.",
    false,
  ),
  block("p", "Press Ctrl + m on the generated sentence to get a new one.", true),
  block(
    "h3",
    'Suggest three titles similar to "How Mara Lind Turned Northwind Bikes into an Engine of Innovation".',
    false,
  ),
  block("p", "Press Ctrl + P to open the command menu. You can save or open a file.", true),
  block("p", "Press Ctrl + Z to undo the last action. Press Ctrl + Shift + Z to redo.", true),
]);

export const ONBOARDING_DOCUMENT_KO: readonly DocumentElement[] = deepFreeze([
  block("p", "아래의 명령어를 클릭한 후 바로 Ctrl (혹은 Cmd) + m 을 눌러 보세요.", true),
  block(
    "p",
    "전기 자전거를 만드는 회사 노스윈드 바이크에 관한 기사를 쓰려고 해요. 눈길을 끄는 헤드라인 열 개를 써 주세요.",
    false,
  ),
  block(
    "p",
    "아래 문장에 Ctrl + k 를 눌러 아이디어를 생성해보세요. 시간이 지나면 사라지니 그전에 클릭하세요. 설정에서 사라지는 시간을 조정할 수 있습니다.",
    true,
  ),
  block(
    "p",
    "노스윈드 바이크의 사업에 관한 기사를 준비하고 있어요. 이 회사의 사업을 키울 아이디어를 여러 개 알려 주세요.",
    false,
  ),
  block("p", "아래 문장을 선택하면 하단에 명령어를 입력할 수 있습니다. Enter 를 눌러 문단을 수정할 수 있습니다.", true),
  block(
    "p",
    "노스윈드 바이크는 도시 통근자를 위한 전기 자전거를 설계하고 만드는 회사입니다. 회사는 사이클 선수 출신의 창업자이자 최고경영자인 마라 린드가 이끌고 있습니다. 가장 잘 알려진 모델은 도시형 자전거 브리즈와 화물 자전거 서밋입니다. 노스윈드는 유럽 전역에서 이백 곳이 넘는 정비소 네트워크를 운영합니다.",
    false,
  ),
  block("p", "만들어진 문장에서 바로 Ctrl + m 을 눌러 새로운 문장을 받아보세요.", true),
  block(
    "h3",
    '"마라 린드는 어떻게 노스윈드 바이크를 혁신의 엔진으로 만들었나"와 비슷한 제목을 세 개 지어 주세요. 제가 이 회사의 리더십과 혁신에 관한 글을 쓰려고 해요.',
    false,
  ),
  block("p", "Ctrl + P 를 눌러 명령어 메뉴를 열 수 있습니다. 파일을 저장하거나 열 수 있습니다.", true),
  block(
    "p",
    "Ctrl + Z 를 눌러 마지막 작업을 되돌릴 수 있습니다. Ctrl + Shift + Z 를 눌러 마지막 작업을 다시 실행할 수 있습니다.",
    true,
  ),
]);
