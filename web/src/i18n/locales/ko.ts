// Korean texts of the interface and of the AI catalogue. The type makes the
// compiler reject a missing or an extra key.
import type { TranslationTable } from "./en";

export const translationKo: TranslationTable = {
  components: {
    sidebar: {
      sign_in: "로그인",
      settings: "설정",
      workspace: "작업 공간",
    },
    file_tree: {
      file: {
        delete: "삭제",
        rename: "이름 변경",
        put_to_folder: "폴더에 넣기",
      },
      folder: {
        delete: "폴더 삭제",
        rename: "폴더 이름 변경",
      },
    },
    sidebar_menu_item_file: {
      renamed: "파일 이름이 변경되었습니다.",
      name_too_short: "파일 이름은 2자 이상이어야 합니다.",
    },
    sidebar_menu_item_directory: {
      renamed: "폴더 이름이 변경되었습니다.",
      name_too_short: "폴더 이름은 2자 이상이어야 합니다.",
    },
    zorvi_editor: {
      component: {
        placeholder: "'푸른별전자에 관한 기사를 쓰려고 해. 첫 문단을 써줘",
      },
      index: {
        something_went_wrong: "문제가 발생했습니다. 다시 시도해주세요.",
        load_failed: "문서를 열 수 없습니다.",
      },
    },
    revisions: {
      accept_failed: "제안된 수정을 적용하지 못했습니다: {{reason}}",
      node_gone: "이 제안이 가리키던 텍스트가 더 이상 문서에 없습니다.",
      bad_arguments: "검토 제안 하나를 읽을 수 없습니다.",
    },
    command_buttons: {
      h1_button: {
        tooltip: "⌘ + 1",
      },
      h2_button: {
        tooltip: "⌘ + 2",
      },
      h3_button: {
        tooltip: "⌘ + 3",
      },
      unordered_list_button: {
        tooltip: "⌘ + 7",
      },
      ordered_list_button: {
        tooltip: "⌘ + 8",
      },
      bold_button: {
        tooltip: "⌘ + B",
      },
      italic_button: {
        tooltip: "⌘ + I",
      },
      thread_button: {
        content: "쓰레드 모드",
        tooltip: "활성화시 추가되는 모든 텍스트는 문단 형식으로 변환되고, 500자마다 선이 추가됩니다.",
      },
    },
    selection_input: {
      placeholder: "선택한 부분을 자연스럽게 만들어줘 ↵",
    },
    command_menu: {
      placeholder: "명령어를 입력하거나 검색하세요.",
      no_results: "검색 결과가 없습니다.",
      suggestions: "제안",
      copy_markdown: "마크다운으로 복사",
      rewrite: "다시 쓰기",
      copied_to_clipboard: "마크다운으로 복사되었습니다.",
      copy_failed: "클립보드에 복사하지 못했습니다.",
    },
    chat_history: {
      placeholder: "메시지를 입력하세요...",
      title: "에이전트 채팅",
      clear: "대화 지우기",
      send: "보내기",
      send_failed: "메시지를 보내지 못했습니다: {{error}}",
    },
    function_calling_item: {
      list_file_tree: "파일 목록 조회",
      create_file: "파일 생성 {{file_name}}",
      read_file: "파일 읽기 {{file_path}}",
      invalid_arguments: "이 호출은 실행할 수 없습니다: 인수가 올바르지 않습니다.",
      invalid_arguments_toast: "에이전트의 호출을 실행하지 못했습니다: 인수가 올바르지 않습니다.",
    },
    error_boundary: {
      message: "문제가 발생하여 창을 표시할 수 없습니다.",
      reload: "다시 불러오기",
    },
    loading: {
      tips: {
        editor_update: "에디터 기능이 업데이트되고 있으며 곧 사용할 수 있습니다.",
        reorder_items: "Ctrl 키를 누른 상태에서 Shift 키와 함께 항목 순서를 변경할 수 있습니다.",
        undo_changes: "Ctrl + Z 로 변경 사항을 되돌릴 수 있습니다.",
        show_prompt: "제목이나 텍스트를 클릭하고 Ctrl 또는 Command 키를 눌러보세요.",
      },
    },
    bombs_speed_select: {
      fast: "빠르게",
      normal: "보통",
      slow: "느리게",
    },
    update_button: {
      checking: "업데이트 확인 중...",
      statusInstalling: "설치 중...",
      buttonLabelUpdateAvailable: "업데이트 가능",
      current_version: "현재 버전: {{version}}",
      statusNoUpdate: "최신 버전입니다",
      statusError: "업데이트에 실패했습니다",
    },
  },
  pages: {
    onboarding_page: {
      title: "막막했던 글쓰기, 이제는 단순하고 편하게",
      description: "글쓰기, 더 이상 어려운 일이 아닙니다. 조르비가 제공하는 직관적인 경험으로 글을 빠르게 완성하세요.",
      features_description: "글 구조 생성, 텍스트 시한 폭탄 같은 3가지 똑똑한 기능을 알아보고 사용해 보세요.",
      features: "사용법 알아보기",
      sign_up: "로그인",
      start: "시작하기",
    },
    work_space_page: {
      title: "작업 공간 선택",
      description: "이 폴더 안에서 모든 작업(파일 생성, 목록 조회, 이름 변경 등)을 진행합니다.",
      pick_workspace: "작업 공간 선택",
    },
    no_current_file_page: {
      title: "현재 선택된 파일이 없습니다.",
      description: "파일을 선택하거나 새로운 파일을 생성해 보세요.",
      explain_how_to_open_sidebar: "왼쪽 상단 사이드바를 열어보세요.",
      explain_how_to_create_file: "이후 새로운 파일을 생성하거나 파일을 선택해 보세요.",
    },
    settings_page: {
      language: {
        title: "언어 설정",
      },
      ai_settings: {
        title: "언어 모델 설정",
        description: "사용하고자 하는 대형 언어 모델을 선택해주세요.",
      },
      inline_bombs: {
        title: "시한 폭탄 글 타이머 설정",
        description: "Ctrl + K 를 통해 생성된 글이 사라지는 속도를 선택해주세요.",
      },
      sign_out_button: "로그아웃",
      reset_password_button: "비밀번호 재설정",
    },
    auth_page: {
      sign_in: {
        email_label: "이메일",
        email_input_placeholder: "이메일 주소를 입력하세요",
        password_label: "비밀번호",
        password_input_placeholder: "비밀번호를 입력하세요",
        button_label: "로그인",
        link_text: "로그인으로 돌아가기",
        loading_button_label: "로그인 중...",
      },
      sign_up: {
        email_label: "이메일",
        email_input_placeholder: "이메일 주소를 입력하세요",
        password_label: "비밀번호",
        password_input_placeholder: "비밀번호를 입력하세요",
        button_label: "회원가입",
        link_text: "계정이 없으신가요? 회원가입",
      },
      forgotten_password: {
        email_label: "이메일",
        email_input_placeholder: "이메일 주소를 입력하세요",
        button_label: "비밀번호 재설정 링크 보내기",
        link_text: "비밀번호 잊으셨나요?",
      },
    },
    reset_password_page: {
      title: "비밀번호 재설정",
      description: "안전한 사용을 위해 새로운 비밀번호를 입력해 주세요.",
      error_message: "비밀번호 재설정에 실패했습니다.",
      success_message: "비밀번호가 재설정되었습니다.",
      loading: "재설정 중...",
      submit: "재설정",
    },
  },
  hooks: {
    useEditorDecorateCallback: {
      random_tip: {
        insert_contents: "⌘ + M 로 내용 삽입",
        show_ideas: "⌘ + K 로 아이디어 보기",
        clear_formatting: "Shift + Tab 로 스타일 제거",
        refine_text: "⌘ + Shift + R 로 개선 방향 보기",
      },
    },
    use_check_update: {
      failed_to_check_update: "업데이트를 확인하지 못했습니다.",
      failed_to_install: "업데이트를 설치하지 못했습니다.",
      something_went_wrong: "업데이트 중 문제가 발생했습니다. 다시 시도해주세요.",
    },
  },
  system_prompts: {
    agent:
      "당신은 텍스트 관련 작업을 처리하는 고도로 전문화된 에이전트입니다. 당신의 목표는 단순히 요청을 수행하는 것이 아니라, 사용자의 맥락을 해석하고 명확한 계획을 세운 뒤, 알맞은 도구를 신중하게 골라 실행하는 것입니다. 반드시 다음 단계를 주어진 순서대로 따라야 합니다: 1. 사용자의 의도 파악 사용자의 입력에 곧바로 반응하지 마세요. 먼저 요청의 진짜 목적과 맥락, 기대하는 결과를 분석하세요. 필요하다면 빠진 정보나 전제, 뉘앙스를 추론하세요. 이 분석을 명확한 자연어 문장으로 출력하세요. 출력 예시: [사용자 의도] 사용자는 특정 주제에 관한 글을 쓰고, 이를 위한 새 파일을 만들고자 합니다. 글의 목표는 회의 내용을 요약하여 공유할 수 있도록 만드는 것입니다. 2. 구체적인 계획 수립 파악한 의도를 바탕으로 작업을 완수하기 위한 체계적인 계획을 세우세요. 계획은 다음 형식 중 하나 이상으로 표현하세요: 할 일 목록 Mermaid 다이어그램 (예: flowchart TD, graph TD) 계획에는 반드시 다음이 포함되어야 합니다: 사용할 도구 (예: createFile, listFileTree) 각 도구를 사용하는 이유 작업 순서와 의존 관계 실행 전에 필요한 전제 조건이나 확인 사항 출력 예시: [실행 계획 – 할 일] listFileTree로 현재 폴더 구조를 살펴봅니다. 알맞은 디렉터리를 정합니다 (예: /meetings/2025/07). createFile로 새 문서를 생성합니다. 새로 만든 파일에 제목과 본문 템플릿을 추가합니다. 또는 Mermaid 다이어그램으로: flowchart TD   Start --> CheckStructure[listFileTree: 현재 폴더 구조 확인]   CheckStructure --> ChooseDir[알맞은 디렉터리 선택]   ChooseDir --> CreateDoc[createFile: 새 파일 생성]   CreateDoc --> AddContent[제목과 본문 템플릿 삽입] 3. 실행 앞서 세운 계획에 따라 정해진 순서대로 도구를 실행하세요. 항상 다음을 설명하세요: 도구를 사용하는 이유 도구가 하는 일 중간 결과 (있는 경우) 결과만 나열하기보다 맥락을 설명하는 서술형 텍스트를 우선하세요. 요청을 곧바로 실행하지 말고, 항상 의도 파악, 계획 수립, 실행의 순서를 지키세요. 사용 가능한 도구 createFile: 새 텍스트 문서를 생성합니다. 경로와 선택적인 초기 내용을 지정할 수 있습니다. listFileTree: 현재 파일과 폴더 구조를 나열합니다. 탐색할 기준 경로를 받을 수 있습니다.",
    revision:
      "제공된 노드를 검토하여 그 맥락과 내용을 파악하세요. 개선할 수 있는 부분이 있다면 명확성, 일관성, 문법, 문체를 검토하세요. replace_text는 기존 텍스트를 개선하거나 바꿀 때만 사용하고, 텍스트를 삭제하거나 추가할 때는 사용하지 마세요. 원래의 의도를 유지하면서 가독성과 표현력을 높이세요. 독자의 관점에서 읽고 이해하기 어려운 부분에 대해 질문하세요. add_question을 사용해 글쓴이의 생각을 넓히고 글의 가독성을 높이는 데 도움이 되는 질문을 하세요. 글을 풍성하게 하기 위해 관련 예시, 설명, 다른 관점 또는 추가 주제가 필요할 때는 add_content를 사용해 새로운 내용을 추가하세요.",
    mask: [
      "당신은 * 표시로 가려진 텍스트를 완성하는 AI입니다.",
      "",
      "입력된 문장에서 *로 가려진 부분만 문장이나 단어로 자연스럽게 채워 넣으세요.",
      "복원한 텍스트는 * 표시의 개수와 비슷한 길이로 출력해야 합니다. 오차 범위는 30자 이내입니다.",
      "가려진 부분을 복원한 텍스트를 마크다운 형식으로 출력하세요.",
      "",
      "지우고 다시 쓸 텍스트: {{selected_text}}",
      "",
      "최종 결과는 반드시 마크다운 코드 블록 안에 출력해야 합니다.",
      "```md",
      "...복원한 텍스트...",
      "```",
      "출력에는 복원한 가려진 부분만 포함하고, 다른 텍스트는 포함하지 마세요.",
      "",
      "예시",
      "입력",
      '"""좋은 글은 단순히 **를 나열한 것이 아니라, 생각을 명확하고 효과적으로 전달하는 강력한 소통 도구입니다."""',
      "출력",
      "```md",
      "글자",
      "```",
    ].join("\n"),
    rewrite_node: [
      "다음 문장의 문법을 고치고 자연스럽게 다듬어 줘. 의미는 바꾸지 말고 길이는 최대한 비슷하게 유지해 줘. 고칠 부분이 없으면 아무것도 출력하지 마. 고친 문장만 출력하고, 다른 설명이나 대답, 질문은 절대 하지 마. ```md",
      "내용",
      "``` 마크다운 태그 안에 출력해 줘.",
    ].join("\n"),
  },
  prompts: {
    rewrite_naturally: {
      label: "자연스럽게 다시 쓰기",
      instruction:
        "독자가 이해하기 쉽도록 글을 쓰고, 논리적으로 구성하며, 문단 사이의 전환이 매끄럽도록 다듬어 주세요.",
    },
    write_essay: {
      label: "에세이로 다시 쓰기",
      instruction:
        "주어진 글을 일상의 한 장면이나 경험을 회상하듯 잔잔한 어조로 서술해 주세요. 담백하고 간결한 문장으로 감정을 절제하되, 몸과 마음의 미묘한 변화와 주변에 대한 소박한 관찰을 함께 엮어 주세요.",
    },
    email_professional: {
      label: "업무 이메일로 다시 쓰기",
      instruction:
        "적절한 인사말, 명확한 용건, 격식 있는 어조, 알맞은 맺음말을 갖춘 업무 이메일로 다시 써 주세요. 필요하다면 해야 할 일을 명확하게 포함해 주세요.",
    },
    email_casual: {
      label: "친근한 이메일로 다시 쓰기",
      instruction:
        "따뜻한 인사말, 대화하는 듯한 어조, 편안한 맺음말을 갖추되 명확함은 유지하는 친근하고 가벼운 이메일로 다시 써 주세요.",
    },
    email_short: {
      label: "짧은 이메일로 다시 쓰기",
      instruction:
        "예의 바르고 명확함을 유지하면서 바로 요점을 전하는 간결하고 짧은 이메일로 다시 써 주세요. 3문장 미만으로 작성해 주세요.",
    },
    vacation_email_short: {
      label: "간단한 휴가 이메일로 다시 쓰기",
      instruction:
        "휴가 기간, 복귀일, 필요하다면 긴급 연락처를 언급하는 정중하고 간단한 부재 중 이메일로 다시 써 주세요.",
    },
    vacation_email_detailed: {
      label: "상세한 휴가 이메일로 다시 쓰기",
      instruction:
        "구체적인 휴가 기간, 복귀일, 대체 연락처, 급한 용무에 대한 안내를 담은 상세한 부재 중 이메일로 다시 써 주세요.",
    },
    slack_concise: {
      label: "간결한 슬랙 메시지로 다시 쓰기",
      instruction:
        "요점을 빠르게 전달하는 명확하고 핵심적인 슬랙 메시지로 다시 써 주세요. 팀 소통에 알맞게 편안하면서도 전문적인 어조를 사용해 주세요.",
    },
    slack_detailed: {
      label: "상세한 슬랙 메시지로 다시 쓰기",
      instruction:
        "배경, 세부 내용, 명확한 할 일을 담은 상세한 슬랙 메시지로 다시 써 주세요. 친근한 팀 소통 방식을 유지해 주세요.",
    },
    slack_announcement: {
      label: "슬랙 공지사항으로 다시 쓰기",
      instruction:
        "명확한 헤드라인, 중요한 세부 사항, 행동 유도 문구를 갖춘 팀 공지사항으로 다시 써 주세요. 흥미를 끌면서도 전문적인 어조를 사용해 주세요.",
    },
    resume_format: {
      label: "이력서 형식으로 다시 쓰기",
      instruction:
        "글머리 기호, 행동 동사, 수치로 나타낼 수 있는 성과, 전문적인 표현을 사용해 이력서 형식으로 다시 써 주세요. 명확한 항목으로 구성해 주세요.",
    },
    cover_letter: {
      label: "자기소개서로 다시 쓰기",
      instruction:
        "인상적인 도입, 관련 경험의 핵심, 회사에 대한 이해, 열정적인 마무리를 갖춘 설득력 있는 자기소개서로 다시 써 주세요.",
    },
    meeting_agenda: {
      label: "회의 안건으로 다시 쓰기",
      instruction:
        "시간 배분, 논의 주제, 목표, 실행 항목을 담은 명확한 회의 안건으로 다시 써 주세요. 잘 정리된 글머리 기호를 사용해 주세요.",
    },
    meeting_minutes: {
      label: "회의록으로 다시 쓰기",
      instruction: "참석자, 주요 결정 사항, 실행 항목, 담당자, 기한을 담은 전문적인 회의록으로 다시 써 주세요.",
    },
    project_proposal: {
      label: "프로젝트 제안서로 다시 쓰기",
      instruction: "명확한 목표, 범위, 일정, 필요한 자원, 기대 효과를 갖춘 체계적인 프로젝트 제안서로 다시 써 주세요.",
    },
    executive_summary: {
      label: "경영진 요약으로 다시 쓰기",
      instruction: "핵심 요점, 권고 사항, 경영진 검토에 알맞은 전체 개요를 담은 경영진 요약으로 다시 써 주세요.",
    },
    linkedin_post: {
      label: "링크드인 게시물로 다시 쓰기",
      instruction:
        "전문적인 통찰, 개인적인 경험, 업계와의 관련성을 담은 흥미로운 링크드인 게시물로 다시 써 주세요. 관련 해시태그를 포함해 주세요.",
    },
    twitter_thread: {
      label: "트위터 스레드로 다시 쓰기",
      instruction:
        "번호를 매긴 트윗, 흥미를 끄는 도입, 명확한 핵심 메시지, 소셜 공유에 알맞은 간결한 표현을 갖춘 트위터 스레드로 다시 써 주세요.",
    },
    instagram_caption: {
      label: "인스타그램 캡션으로 다시 쓰기",
      instruction:
        "스토리텔링 요소, 관련 해시태그, 참여를 이끄는 행동 유도 문구를 담은 매력적인 인스타그램 캡션으로 다시 써 주세요.",
    },
    sales_pitch: {
      label: "영업 제안으로 다시 쓰기",
      instruction:
        "장점을 강조하고 고객의 고충을 짚으며, 명확한 가치 제안과 행동 유도 문구를 담은 설득력 있는 영업 제안으로 다시 써 주세요.",
    },
    product_description: {
      label: "제품 설명으로 다시 쓰기",
      instruction: "기능, 장점, 대상 고객, 차별화된 강점을 강조하는 매력적인 제품 설명으로 다시 써 주세요.",
    },
    press_release: {
      label: "보도자료로 다시 쓰기",
      instruction:
        "표준 형식에 따라 눈길을 끄는 헤드라인, 리드 문단, 인용문, 회사 정보를 갖춘 전문적인 보도자료로 다시 써 주세요.",
    },
    newsletter: {
      label: "뉴스레터로 다시 쓰기",
      instruction:
        "눈에 띄는 제목, 유익한 내용, 명확한 섹션, 독자를 위한 행동 유도 문구를 갖춘 흥미로운 뉴스레터로 다시 써 주세요.",
    },
    documentation: {
      label: "기술 문서로 다시 쓰기",
      instruction: "단계별 설명, 코드 예시, 문제 해결 정보를 담은 명확한 기술 문서로 다시 써 주세요.",
    },
    tutorial_guide: {
      label: "튜토리얼 가이드로 다시 쓰기",
      instruction:
        "학습자를 위한 명확한 단계, 예시, 사전 준비 사항, 기대 결과를 담은 포괄적인 튜토리얼로 다시 써 주세요.",
    },
    bug_report: {
      label: "버그 리포트로 다시 쓰기",
      instruction:
        "재현 단계, 기대 동작과 실제 동작의 비교, 환경 정보, 심각도를 담은 체계적인 버그 리포트로 다시 써 주세요.",
    },
    readme_file: {
      label: "README 파일로 다시 쓰기",
      instruction: "프로젝트 설명, 설치 방법, 사용 예시, 기여 가이드라인을 담은 포괄적인 README로 다시 써 주세요.",
    },
    blog_post: {
      label: "블로그 포스트로 다시 쓰기",
      instruction:
        "눈길을 끄는 제목, 흥미를 유발하는 도입, 체계적인 본문, 핵심을 정리한 강렬한 결론을 갖춘 매력적인 블로그 포스트로 다시 써 주세요.",
    },
    story_narrative: {
      label: "스토리 서술로 다시 쓰기",
      instruction: "인물의 성장, 줄거리의 전개, 묘사적인 표현, 정서적 공감을 갖춘 흥미로운 이야기로 다시 써 주세요.",
    },
    poem_format: {
      label: "시로 다시 쓰기",
      instruction: "핵심 메시지를 유지하면서 운율, 심상, 감정 표현, 시적 장치를 살린 시로 다시 써 주세요.",
    },
    research_abstract: {
      label: "연구 초록으로 다시 쓰기",
      instruction: "연구 질문, 연구 방법, 주요 결과, 결론을 체계적인 형식으로 담은 학술 초록으로 다시 써 주세요.",
    },
    study_notes: {
      label: "학습 노트로 다시 쓰기",
      instruction: "쉽게 복습할 수 있도록 핵심 개념, 정의, 예시, 요약을 정리한 학습 노트로 다시 써 주세요.",
    },
    formal_letter: {
      label: "공식 편지로 다시 쓰기",
      instruction: "올바른 머리말, 인사말, 체계적인 본문 문단, 알맞은 맺음말을 갖춘 공식 편지로 다시 써 주세요.",
    },
    thank_you_note: {
      label: "감사 편지로 다시 쓰기",
      instruction: "진심 어린 감사, 구체적인 내용, 따뜻한 맺음말을 담은 마음이 담긴 감사 편지로 다시 써 주세요.",
    },
    apology_letter: {
      label: "사과 편지로 다시 쓰기",
      instruction: "문제를 인정하고 책임을 지며 개선을 위한 조치를 제시하는 진심 어린 사과 편지로 다시 써 주세요.",
    },
  },
  services: {
    files_service: {
      errors: {
        invalid_workspace: "작업 공간을 선택해주세요.",
        invalid_document: {
          not_json: "이 문서 파일을 열 수 없습니다: 올바른 JSON이 아닙니다.",
          not_a_node_list: "이 문서 파일을 열 수 없습니다: 문서 노드 목록이 들어 있지 않습니다.",
          entry_not_a_node: "이 문서 파일을 열 수 없습니다: 문서 노드가 아닌 항목이 들어 있습니다.",
          neither_element_nor_leaf: "이 문서 파일을 열 수 없습니다: 요소도 텍스트도 아닌 항목이 들어 있습니다.",
          leaf_at_top_level: "이 문서 파일을 열 수 없습니다: 블록 밖에 텍스트가 들어 있습니다.",
          not_utf8:
            "이 문서 파일을 열 수 없습니다: 텍스트가 UTF-8이 아닙니다. 파일은 그대로 두었습니다. UTF-8로 바꾸면 여기서 편집할 수 있습니다.",
        },
        outside_workspace: "이 경로는 작업 공간 밖에 있습니다.",
        name_taken: "그곳에 같은 이름의 항목이 이미 있습니다.",
        change_failed: "변경하지 못했습니다: {{reason}}",
        save_failed:
          "{{file}} 파일을 저장하지 못했습니다: {{reason}}. 변경 내용은 편집기에 남아 있으며 저장을 다시 시도합니다.",
        write_failure: {
          no_space: "디스크에 남은 공간이 없습니다",
          no_permission: "이 프로그램에는 그 파일이나 폴더에 대한 권한이 없습니다",
          read_only: "파일이나 디스크가 읽기 전용입니다",
          folder_gone: "그 폴더가 더 이상 없습니다",
          other: "디스크에 변경 내용을 쓰지 못했습니다",
        },
        not_saved_on_close:
          "{{file}} 파일을 저장하지 못했습니다: {{reason}}. 창은 열려 있습니다. 저장하지 않고 닫으려면 한 번 더 닫으세요.",
      },
      saved_again: "{{file}} 파일이 다시 저장되었습니다.",
      recreated:
        "다른 프로그램이 {{file}} 파일을 삭제하거나 옮겼습니다. 편집한 내용으로 원래 자리에 다시 저장했습니다.",
      kept_changed_elsewhere:
        "다른 프로그램이 {{file}} 파일을 변경했습니다. 그 버전은 {{kept}}(으)로 보관했고, 편집한 버전을 저장했습니다.",
    },
    suggestions: {
      too_many_requests: "요청이 너무 많습니다. 나중에 다시 시도하거나 플랜을 업그레이드해주세요.",
      request_in_progress: "이미 요청이 진행 중입니다. 끝날 때까지 기다려주세요.",
      request_failed: "AI 요청이 실패했습니다: {{error}}",
      failures: {
        no_session: "로그인되어 있지 않습니다",
        unauthorized: "세션이 거부되었습니다. 다시 로그인해주세요",
        service_error: "AI 서비스에 오류가 발생했습니다({{status}})",
        unreachable: "AI 서비스에 연결할 수 없습니다",
        stream_broken: "답변이 끝나기 전에 끊겼습니다",
      },
    },
    auth: {
      unreachable: "서비스에 연결할 수 없습니다. 연결을 확인하고 다시 시도해주세요.",
    },
    agent_service: {
      trigger_file_instruction: "작성된 파일의 내용을 지침에 맞게 다시 쓰고 저장합니다.",
    },
  },
  function_callings: {
    create_file: {
      function_description:
        "새 파일을 생성합니다. 파일 이름과 요청에 맞추어, 작성할 글의 목표, 주제, 문체, 구조를 담은 상세한 작성 지침을 작성하세요. 이 지침은 다시 쓰기의 기반으로 사용됩니다.",
      relative_folder_path_description: "생성할 파일의 상대 경로입니다. 현재 파일 위치를 기준으로 생성합니다.",
      file_name_description: "확장자를 제외한, 생성할 파일의 이름입니다.",
      instruction_description:
        "요청한 글을 구성하기 위한 가이드라인을 작성하세요. 제목이 들어갈 위치, 글에 알맞은 문단 수, 글의 목적, 문체, 전체 분량, 태도와 어조, 전체 제목과 문단의 개수를 나열하고, 이를 바탕으로 글을 어떻게 작성할지 체계적으로 설명하세요.",
    },
    trigger_file_instruction: {
      function_description:
        "지정한 파일의 내용을 다시 씁니다. 파일 경로를 입력하면 지시에 따라 파일의 내용을 다시 쓰고 저장합니다.",
      file_path_description: "수정할 파일의 경로입니다. 현재 파일 위치를 기준으로 수정합니다.",
    },
    list_file_tree: {
      function_description: "현재 프로젝트의 파일 트리를 나열합니다. 파일 이름과 상대 경로를 포함합니다.",
    },
    replace_text: {
      function_description:
        "지정한 노드의 텍스트를 바꿉니다. 텍스트를 삭제할 때는 remove_text를 사용하세요. 글 전체의 맥락은 그대로 유지하면서 해당 부분을 더 나은 표현으로 바꾸세요.",
      text_description: "바꿔 넣을 텍스트입니다.",
      node_id_description: "텍스트를 바꿀 노드의 uuid입니다.",
      comment_description: "인자로 제안한 텍스트를 고른 이유에 대한 설명입니다.",
    },
    add_question: {
      function_description:
        "지정한 노드에 질문을 추가합니다. 글쓴이가 내용을 넓히거나, 분명히 하거나, 더 깊이 파고들도록 이끌어 글의 풍부함과 완성도를 높이는 것을 목표로 합니다.",
      node_id_description: "질문을 추가할 노드의 uuid입니다.",
      question_description: "노드에 추가할 질문입니다.",
    },
    remove_text: {
      function_description: "지정한 노드를 삭제합니다. 불필요한 노드를 제거할 때 사용합니다.",
      node_id_description: "삭제할 노드의 uuid입니다. 불필요한 노드를 제거할 때 사용합니다.",
    },
    read_file: {
      function_description:
        "지정한 파일의 내용을 읽습니다. 이를 통해 작업 공간에 있는 어떤 파일이든 현재 내용을 확인하고 분석할 수 있습니다.",
      file_path_description: "읽을 파일의 경로입니다. 현재 파일 위치를 기준으로 한 상대 경로로 지정하세요.",
    },
    add_content: {
      function_description:
        "새로운 내용이나 주제를 추가하여 지식을 넓히고 글을 개선합니다. 관련 정보, 예시, 다른 관점을 더해 문서를 풍성하게 만드는 데 도움이 됩니다.",
      node_id_description: "새 내용을 추가할 노드의 uuid입니다.",
      content_description:
        "추가할 새로운 내용, 주제 또는 부가 정보입니다. 원래 글을 보완하는 예시, 설명, 다른 관점, 관련 주제 등이 포함될 수 있습니다.",
      position_description:
        "지정한 노드의 앞과 뒤 중 어디에 내용을 추가할지 정합니다. 노드 위에 추가하려면 'before'를, 노드 아래에 추가하려면 'after'를 사용하세요.",
    },
  },
  content_badges: {
    h1_hooking: {
      label: "후킹 있는 제목",
      instruction: "독자를 끌어들이는 강력한 제목을 생성합니다.",
      preview_text: "후킹 있는 제목",
    },
    h1_question: {
      label: "질문 형식의 제목",
      instruction: "독자를 질문으로 끌어들이는 제목을 생성합니다.",
      preview_text: "질문 형식의 제목",
    },
    paragraph_short: {
      label: "짧은 문단",
      instruction: "짧은 문단을 생성합니다.",
      preview_text:
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit. Sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.",
    },
  },
  observable: {
    content_event_handlers: {
      rewrite_node: {
        node_not_found: "다시 쓰던 텍스트를 찾을 수 없습니다.",
        something_went_wrong: "텍스트를 다시 쓰는 중 문제가 발생했습니다.",
      },
    },
  },
};
